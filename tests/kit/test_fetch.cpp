#include "kit/CommonKor.h"
#include "support/DemoSiteFixture.h"

#include <QElapsedTimer>
#include <QTableWidgetItem>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

// Plain HTTP fetching against the demo site, and the small helpers that go with it.
class TestFetch : public QObject
{
    Q_OBJECT

private:
    DemoSiteFixture m_site;
    CommonKor m_kit;

    QString url(const QString& path) { return m_site->baseUrl().toString() + path; }

    static QString refusedUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/list").arg(port);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
    }

    void pageIsDecodedAsUtf8()
    {
        const QString html = m_kit.getUrlHtml(m_site->listUrl() + "?p=1");
        QVERIFY(html.contains("<h2 class=\"list-heading\">全部商品</h2>"));
        QCOMPARE(html.count("goodsShow-tit"), m_site->productsPerPage());
        QVERIFY(html.trimmed().endsWith("</html>"));
    }

    // Each failing fetch comes back without a message: empty, cut or as the server's own body.
    void brokenAnswers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused connection") << refusedUrl() << "";
        QTest::newRow("not a URL") << "::not a url::" << "";
        QTest::newRow("zero byte cuts") << url("/zero") << "abc";
        // Redirects are not followed: the answer is the redirect's own body.
        QTest::newRow("redirect") << url("/redirect") << "<html><body>moved</body></html>";
        // The status is not looked at: an error page is read like any page.
        QTest::newRow("error status") << url("/status404") << QString::fromUtf8(
            DemoCatalog::simplePage(QStringLiteral("404"), QStringLiteral("没有这个页面")));
    }

    void brokenAnswers()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        m_site.resetRecords();
        QCOMPARE(m_kit.getUrlHtml(target), expected);
        QCOMPARE(m_site->requestCount("/list"), 0);
    }

    void nonUtf8BodyGetsReplacementCharacters()
    {
        const QString html = m_kit.getUrlHtml(url("/gbk"));
        QVERIFY(html.startsWith("<html><body>"));
        QVERIFY(html.endsWith("</body></html>"));
        QVERIFY(html.contains(QChar::ReplacementCharacter));
        QVERIFY(!html.contains("中文"));
    }

    // The one timing bound of these helpers: a silent server costs about the 5 s limit, not its 10 s.
    void silentServerGivesEmptyAfterLimit()
    {
        QElapsedTimer clock;
        clock.start();
        const QString html = m_kit.getUrlHtml(url("/silent?ms=10000"));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(html, QString());
        QVERIFY2(elapsed >= 4900 && elapsed < 8000, qPrintable(QString::number(elapsed)));
    }

    void slowBodyGivesBytesSoFar()
    {
        const QString full = m_kit.getUrlHtml(url("/partial?ms=0"));
        const QString cut = m_kit.getUrlHtml(url("/partial?ms=10000"));
        QVERIFY(full.contains("</html>"));
        QVERIFY(!cut.isEmpty());
        QVERIFY(cut.size() < full.size());
        QVERIFY(full.startsWith(cut));
    }

    void pixmaps()
    {
        const QPixmap image = m_kit.getUrlPixmap(m_site->imageUrl(7));
        QCOMPARE(image.size(), QSize(120, 90));
        QVERIFY(m_kit.getUrlPixmap(url("/notimage.png")).isNull());
        QVERIFY(m_kit.getUrlPixmap(refusedUrl()).isNull());
        QVERIFY(m_kit.getUrlPixmap(url("/status404")).isNull());
    }

    // A hanging image server cannot hold a collection: the image fetch has the same limit.
    void silentImageServerGivesNullPixmap()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_kit.getUrlPixmap(url("/silent?ms=10000")).isNull());
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    }

    void fetchedPagesCarryNoSession()
    {
        // Logged-in visitors would get the page's own apply script; a fetch is always anonymous.
        const QString html = m_kit.getUrlHtml(m_site->productUrl(3));
        QVERIFY(html.contains("onclick=\"showLogin()\""));
    }

    void waitLetsQueuedWorkRun()
    {
        bool ran = false;
        QTimer::singleShot(20, this, [&ran] { ran = true; });
        QElapsedTimer clock;
        clock.start();
        m_kit.waitMsec(250);
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(ran);
    }

    void waitZeroReturnsAtOnce()
    {
        bool ran = false;
        QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
        m_kit.waitMsec(0);
        QVERIFY(!ran); // no event round was run
        QTRY_VERIFY(ran);
    }

    void itemStyle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("new text, bold") << "抢购成功" << true << "抢购成功";
        QTest::newRow("empty text keeps old") << "" << false << "待申请";
    }

    void itemStyle()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(QString, expectedText);
        QTableWidgetItem item("待申请");
        QFont odd = item.font();
        odd.setItalic(true);
        odd.setBold(!bold);
        odd.setPointSize(31);
        item.setFont(odd);
        m_kit.setItemStyle(&item, text, QColor(0, 0, 204), bold);
        QCOMPARE(item.text(), expectedText);
        QCOMPARE(item.foreground().color(), QColor(0, 0, 204));
        QCOMPARE(item.font().bold(), bold);
        // The default font replaces the old one rather than changing it.
        QVERIFY(!item.font().italic());
        QCOMPARE(item.font().pointSize(), QApplication::font().pointSize());
    }
};

QTEST_MAIN(TestFetch)
#include "test_fetch.moc"
