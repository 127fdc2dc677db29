// The enumerated tab's table across a restart: a page collected from the demo site and ticked,
// then a new page over the same data folder shows the same rows, ticks and collection time; 清空所有
// and a new collection are what the next start shows; a damaged file or a foreign link never
// reaches the table as kept.

#include "grab/EnumPageFixture.h"
#include "support/DemoSiteFixture.h"

#include "grab/RunStatusPanel.h"
#include "run/EnumRowStore.h"
#include "run/EnumRowsFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEnumRowsKept : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_site.isRunning()); }

    void init()
    {
        m_env = std::make_unique<EnumPageFixture>();
        G_ALL_GOODS_URL = m_site->listUrl();
        m_site->setDelay(0);
        m_site.resetRecords();
        m_folder = m_env->path(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void cleanup() { m_env.reset(); }

    void rowsAndTicksAfterARestart()
    {
        QStringList links;
        QDateTime collected;
        {
            EnumQiangPage page(nullptr);
            page.keepRowsIn(m_folder);
            QVERIFY(page.runStatusPanel()->noticeLabel()->text().isEmpty());
            const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
            collect(page, 1, 1);
            QVERIFY(page.model()->rowCount() >= 3);
            collected = page.rowStore()->collectedAt();
            QVERIFY(collected >= before && collected <= QDateTime::currentDateTime());
            page.model()->setChecked(0, true);
            page.model()->setChecked(2, true);
            for (const ProductRow& row : page.model()->rows())
                links << row.link;
        }

        m_site.resetRecords();
        EnumQiangPage page(nullptr);
        page.keepRowsIn(m_folder);
        QCOMPARE(page.model()->rowCount(), links.size());
        for (int row = 0; row < links.size(); ++row) {
            QCOMPARE(page.model()->row(row).link, links.at(row));
            QCOMPARE(page.model()->row(row).checked, row == 0 || row == 2);
        }
        QCOMPARE(page.runStatusPanel()->noticeLabel()->text(),
            QStringLiteral("上次采集：%1，共 %2 个商品")
                .arg(collected.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                .arg(links.size()));
        // The pictures are fetched again; the lists are not.
        QTRY_VERIFY(!EnumPageFixture::thumbnail(page, 0).isNull());
        for (const QString& path : m_site->requestedPaths())
            QVERIFY2(path.startsWith(QLatin1String("/img/")), qPrintable(path));
    }

    // After 清空所有 the next start is empty; a collection after a restart is kept with its own time,
    // with the rows the table shows then.
    void clearingAndANewCollectionReplaceThem()
    {
        {
            EnumQiangPage page(nullptr);
            page.keepRowsIn(m_folder);
            collect(page, 1, 1);
            QVERIFY(page.model()->rowCount() > 0);
            page.clearButton()->click(); // no answer queued: Yes
            QCOMPARE(page.model()->rowCount(), 0);
        }
        QDateTime collected;
        int rows = 0;
        {
            EnumQiangPage page(nullptr);
            page.keepRowsIn(m_folder);
            QCOMPARE(page.model()->rowCount(), 0);
            QVERIFY(page.runStatusPanel()->noticeLabel()->text().isEmpty());
            collect(page, 2, 2);
            rows = page.model()->rowCount();
            QVERIFY(rows > 0);
            collected = page.rowStore()->collectedAt();
        }
        EnumQiangPage page(nullptr);
        page.keepRowsIn(m_folder);
        QCOMPARE(page.model()->rowCount(), rows);
        QCOMPARE(page.rowStore()->collectedAt(), collected);
        QVERIFY(page.runStatusPanel()->noticeLabel()->text().startsWith(
            QStringLiteral("上次采集：%1").arg(collected.toString(QStringLiteral("yyyy-MM-dd HH:mm")))));
    }

    // A damaged file: the tab starts empty, says so, and keeps what is collected next.
    void damagedFileStartsEmpty()
    {
        const QString path = QDir(m_folder).filePath(EnumRowStore::fileName());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"kind\":\"korvel-enum-rows\",\"version\":1,\"rows\":[{\"title\":");
        }
        EnumQiangPage page(nullptr);
        page.keepRowsIn(m_folder);
        QCOMPARE(page.model()->rowCount(), 0);
        QVERIFY(page.runStatusPanel()->noticeLabel()->text().startsWith(
            QStringLiteral("上次保存的商品表无法读取，已另存为")));
        collect(page, 1, 1);
        page.rowStore()->flush();
        const auto kept = EnumRowsFile::decode(readFile(path));
        QVERIFY(kept);
        QCOMPARE(kept->rows.size(), page.model()->rowCount());
    }

    // A row of another host in the file stays unticked and refused, and nothing of it is fetched.
    void linkOfAnotherHostIsRefused()
    {
        const auto products = EnumPageFixture::productsIn(m_site->catalog(), {"我要抢购"}, 2);
        ProductRow own;
        own.title = products.at(0)->title;
        own.link = m_site->productUrl(products.at(0)->id);
        own.imageLink = m_site->imageUrl(products.at(0)->id);
        own.checked = true;
        ProductRow foreign = own;
        foreign.link = QStringLiteral("http://evil.example/item/%1.html").arg(products.at(1)->id);
        foreign.imageLink = m_site->imageUrl(products.at(1)->id);
        {
            QFile file(QDir(m_folder).filePath(EnumRowStore::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(EnumRowsFile::encode({QDateTime::currentDateTime(), {own, foreign}}));
        }

        EnumQiangPage page(nullptr);
        page.keepRowsIn(m_folder);
        QCOMPARE(page.model()->rowCount(), 2);
        QVERIFY(page.model()->row(0).checked);
        QVERIFY(!page.model()->row(1).checked);
        QCOMPARE(EnumPageFixture::cell(page, 1, EnumQiangPage::ProductStateColumn),
            QStringLiteral("此链接非Tarvona官网链接"));
        QVERIFY(page.runStatusPanel()->noticeLabel()->text().contains(QStringLiteral("1 个链接不是网站的链接")));
        QTRY_VERIFY(!EnumPageFixture::thumbnail(page, 0).isNull());
        QVERIFY(!m_site->requestedPaths().contains(QStringLiteral("/img/%1.png").arg(products.at(1)->id)));
    }

private:
    void collect(EnumQiangPage& page, int from, int to)
    {
        page.fromPageEdit()->setText(QString::number(from));
        page.toPageEdit()->setText(QString::number(to));
        page.collectButton()->click();
        QVERIFY(EnumPageFixture::waitForCollection(page));
    }

    DemoSiteFixture m_site;
    std::unique_ptr<EnumPageFixture> m_env;
    QString m_folder;
};

QTEST_MAIN(TestEnumRowsKept)
#include "test_enum_rows_kept.moc"
