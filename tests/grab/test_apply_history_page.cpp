// The history tab: old records go when it is built, newest first, filters by day and state, export of
// the shown rows and a clear message when the file cannot be written.

#include "config/ConfigValues.h"
#include "grab/ApplyHistoryPage.h"
#include "history/ApplyHistory.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestApplyHistoryPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static void add(const QDateTime& time, const QString& title, const QString& productState)
    {
        ApplyRecord r;
        r.time = time;
        r.account = QStringLiteral("demo");
        r.tab = QStringLiteral("自定义抢购");
        r.link = QStringLiteral("http://127.0.0.1/item/7.html");
        r.title = title;
        r.caption = productState;
        r.applyState = productState.isEmpty() ? QString() : QStringLiteral("正在抢购(第1次)");
        r.productState = productState;
        r.pass = 1;
        QVERIFY(ApplyHistoryStore().add(r));
    }

    static QStringList column(const ApplyHistoryPage& page, int column)
    {
        QStringList texts;
        for (int row = 0; row < page.table()->rowCount(); ++row)
            texts << page.table()->item(row, column)->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        if (!G_COMMON)
            new CommonKor;
        MessageBoxes::setTestMode(true);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("history.db")));
        QVERIFY(db.open());
        QVERIFY(ApplyHistoryStore().prepare());
    }

    void pageShowsFiltersAndExports()
    {
        ConfigDefaults::reset();
        G_HISTORY_DAYS = 30;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime yesterday = now.addDays(-1);
        add(now.addDays(-31), QStringLiteral("too old"), QStringLiteral("已抢购"));
        add(yesterday, QStringLiteral("昨天, \"引号\""), QStringLiteral("已抢购"));
        add(now.addSecs(-60), QStringLiteral("earlier today"), QStringLiteral("即将上线"));
        add(now, QStringLiteral("latest"), QStringLiteral("已抢购"));

        ApplyHistoryPage page;
        // Built at start: the record older than the setting is gone.
        QCOMPARE(ApplyHistoryStore().load().size(), 3);
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle),
            QStringList({"latest", "earlier today", QStringLiteral("昨天, \"引号\"")}));
        QCOMPARE(page.summaryLabel()->text(), QStringLiteral("共 3 条"));
        QCOMPARE(page.table()->item(0, ApplyHistoryPage::ColTab)->text(), QStringLiteral("自定义抢购"));
        QCOMPARE(page.table()->item(0, ApplyHistoryPage::ColTime)->text(),
            now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

        // Filters: the day list holds the days with records, the state list the states that occur.
        QCOMPARE(page.dayFilter()->count(), 3);
        QCOMPARE(page.dayFilter()->itemText(0), QStringLiteral("全部日期"));
        QCOMPARE(page.dayFilter()->itemData(1).toDate(), now.date());
        page.dayFilter()->setCurrentIndex(2);
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle), QStringList({QStringLiteral("昨天, \"引号\"")}));
        page.dayFilter()->setCurrentIndex(0);
        page.stateFilter()->setCurrentIndex(page.stateFilter()->findText(QStringLiteral("已抢购")));
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle), QStringList({"latest", QStringLiteral("昨天, \"引号\"")}));

        // A new record shows after a reload, with the filters kept.
        add(now.addSecs(1), QStringLiteral("newer"), QStringLiteral("已抢购"));
        page.reload();
        QCOMPARE(page.stateFilter()->currentText(), QStringLiteral("已抢购"));
        QCOMPARE(column(page, ApplyHistoryPage::ColTitle).first(), QStringLiteral("newer"));

        // Export: exactly the rows shown.
        MessageBoxes::clearShown();
        const QString path = m_dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(page.exportTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll().mid(3));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1 + 3);
        QVERIFY(text.contains(QStringLiteral("\"昨天, \"\"引号\"\"\"")));
        QVERIFY(!text.contains(QStringLiteral("earlier today")));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("已导出 3 条申请记录")));

        // An unwritable place: a clear message, nothing written.
        const QString bad = m_dir.filePath(QStringLiteral("missing/folder/out.csv"));
        QVERIFY(!page.exportTo(bad));
        QCOMPARE(MessageBoxes::shown().size(), 2);
        QVERIFY(MessageBoxes::shown().last().text.contains(QStringLiteral("无法保存到 ")));
        QVERIFY(!QFile::exists(bad));
    }
};

QTEST_MAIN(TestApplyHistoryPage)
#include "test_apply_history_page.moc"
