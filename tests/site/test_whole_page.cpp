// Whether a fetched page came whole, and the end line of a collection that misses pages.

#include "site/WholePage.h"

#include <QNetworkReply>
#include <QtTest>

using WholePage::Verdict;

namespace {

// A complete page to vary. It ends in a line break, so blanks after the closing tag must not make
// a page count as cut.
const QByteArray kPage = "<!DOCTYPE html>\n<html><head><title>x</title></head>\n<body><div class=\"goodsShow-tit\">"
                         "</div></body></html>\n";

// Gives a plain answer with no error, time-out, redirect or announced length set, so each row adds
// only what makes its case.
FetchResult answer(const QByteArray& body, int status = 200)
{
    FetchResult page;
    page.url = QStringLiteral("http://127.0.0.1:8080/list?p=2");
    page.body = body;
    page.httpStatus = status;
    return page;
}

} // namespace

// Works on results built by hand, without any network. The verdict of a page decides, together
// with the page itself, whether a retry is worthwhile and which reason is shown; the end line then
// gathers such reasons over a whole collection.
class TestWholePage : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<FetchResult>("page");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("reason");

        QTest::newRow("whole") << answer(kPage) << Verdict::Whole << false << "";
        FetchResult announced = answer(kPage);
        announced.contentLength = kPage.size();
        QTest::newRow("whole, length as announced") << announced << Verdict::Whole << false << "";
        QTest::newRow("upper-case end") << answer(QByteArray(kPage).replace("</html>", "</HTML>")) << Verdict::Whole
                                        << false << "";
        QTest::newRow("503") << answer(kPage, 503) << Verdict::Failed << true << "HTTP 503";
        // The same verdict as for 503 but no retry, so worthRetry() has to look at the status as
        // well as the verdict.
        QTest::newRow("404: deliberate") << answer(kPage, 404) << Verdict::Failed << false << "HTTP 404";
        FetchResult refused = answer(QByteArray(), 0);
        refused.networkError = QNetworkReply::ConnectionRefusedError;
        QTest::newRow("refused") << refused << Verdict::Failed << true << "连接被拒绝";
        FetchResult shorter = answer(kPage.left(40));
        shorter.contentLength = kPage.size();
        QTest::newRow("fewer bytes than announced") << shorter << Verdict::Cut << true << "没有完整收到";
        FetchResult broken = answer(kPage);
        // The body is whole, yet the broken connection makes it Cut. An error with no bytes at
        // all, as in the refused row, is Failed.
        broken.networkError = QNetworkReply::RemoteHostClosedError;
        QTest::newRow("connection broke after the bytes") << broken << Verdict::Cut << true << "没有完整收到";
        FetchResult late = answer(kPage.left(60));
        late.timedOut = true;
        QTest::newRow("time limit during the body") << late << Verdict::Cut << true << "没有完整收到";
        // With no length announced and no error, the missing closing tag is the only sign that
        // half the page is gone.
        QTest::newRow("no page end, no length")
            << answer(kPage.left(kPage.size() / 2)) << Verdict::Cut << true << "没有完整收到";
        // Has the closing tag and is still Unreadable, so the tag alone does not make a page
        // whole.
        QTest::newRow("junk bytes") << answer(QByteArray("\x1f\x8b\x08\xff\xfe</html>")) << Verdict::Unreadable << true
                                    << "页面无法识别";
        // This text has no closing tag either, but is not called Cut: whether it is HTML at all
        // counts first.
        QTest::newRow("text, no HTML") << answer("Service busy") << Verdict::Unreadable << true << "页面无法识别";
        FetchResult loop = answer("<html><body>moved</body></html>", 302);
        loop.location = loop.url;
        QTest::newRow("redirect to itself") << loop << Verdict::RedirectLoop << false << "跳转循环";
        FetchResult moved = loop;
        // Differs from the loop only in its target. Neither is retried, but this reason names the
        // address, so the user can see where the page led.
        moved.location = QStringLiteral("http://127.0.0.1:8080/login");
        QTest::newRow("redirect elsewhere")
            << moved << Verdict::Redirected << false << "被转到 http://127.0.0.1:8080/login";
    }

    void verdicts()
    {
        QFETCH(FetchResult, page);
        QFETCH(Verdict, verdict);
        QFETCH(bool, retry);
        QFETCH(QString, reason);
        QCOMPARE(WholePage::check(page), verdict);
        QCOMPARE(WholePage::worthRetry(page, verdict), retry);
        QCOMPARE(WholePage::reason(page, verdict), reason);
    }

    void endLine_data()
    {
        QTest::addColumn<QList<WholePage::Miss>>("misses");
        QTest::addColumn<QString>("line");
        const WholePage::Miss p2 {2, Verdict::Failed, "HTTP 503"};
        const WholePage::Miss p5 {5, Verdict::Failed, "HTTP 503"};
        const WholePage::Miss p3 {3, Verdict::Cut, "没有完整收到"};
        const WholePage::Miss p4 {4, Verdict::RedirectLoop, "跳转循环"};
        const WholePage::Miss p6 {6, Verdict::Unreadable, "页面无法识别"};
        // The same verdict as pages 2 and 5 but another status, so it gets its own entry: pages
        // are grouped by reason and not by verdict alone.
        const WholePage::Miss p7 {7, Verdict::Failed, "HTTP 502"};
        QTest::newRow("one reason") << QList<WholePage::Miss> {p2, p5}
                                    << "采集完毕：共 32 个商品；第 2、5 页无法打开（HTTP 503）";
        // Page 5 joins page 2 although others lie between them. Failed and RedirectLoop put their
        // reason in brackets after "无法打开", while Cut and Unreadable reasons follow the page number
        // directly.
        QTest::newRow("each kind once, in page order of first appearance")
            << QList<WholePage::Miss> {p2, p3, p4, p5, p6, p7}
            << "采集完毕：共 32 个商品；第 2、5 页无法打开（HTTP 503）；第 3 页没有完整收到；第 4 "
               "页无法打开（跳转循环）；"
               "第 6 页页面无法识别；第 7 页无法打开（HTTP 502）";
        // A collection cut short by an outage: the pages in a row as a range, two in a row as two.
        QList<WholePage::Miss> outage {p2};
        // Adds 140 pages in a row, which must shrink to "7-146". Page 2 stands alone, and 150 and
        // 151 are listed one by one.
        for (int page = 7; page <= 146; ++page)
            outage.append({page, Verdict::Failed, "HTTP 503"});
        outage.append({150, Verdict::Failed, "HTTP 503"});
        outage.append({151, Verdict::Failed, "HTTP 503"});
        QTest::newRow("pages in a row") << outage << "采集完毕：共 32 个商品；第 2、7-146、150、151 页无法打开（HTTP 503）";
    }

    void endLine()
    {
        QFETCH(QList<WholePage::Miss>, misses);
        QFETCH(QString, line);
        QCOMPARE(WholePage::collectionEndLine(32, misses), line);
    }
};

QTEST_GUILESS_MAIN(TestWholePage)
#include "test_whole_page.moc"
