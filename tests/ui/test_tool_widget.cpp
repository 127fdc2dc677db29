/*
 * Builds a ToolWidget in every case and compares what its tiles show and which dialogs they open
 * with fixed expectations. Dialogs are opened by calling slotTurnPage() with a position or by real
 * mouse clicks, and are then found among the bar's direct children. Globals such as G_DAILI and
 * G_CONTACT_QQ are set before the bar is constructed, because the tiles and labels are compared
 * straight afterwards. A UiTestEnv surrounds each test row, and the chat link case reads from it
 * which addresses were opened.
 */
#include "ui/AboutUsDialog.h"
#include "ui/CDailiDlg.h"
#include "ui/CJiangX.h"
#include "ui/CSoftExplainDlg.h"
#include "ui/CSoftSetDlg.h"
#include "ui/CSoftZiXunDlg.h"
#include "ui/CToolButton.h"
#include "ui/MyLabel.h"
#include "ui/ToolEntries.h"
#include "ui/ToolWidget.h"
#include "ui/UiTestEnv.h"

#include <QDialog>
#include <QLabel>
#include <QtTest>

namespace {

// The class name and window title of every dialog the tool bar has opened, in order of creation.
QStringList openedDialogs(const ToolWidget& bar)
{
    QStringList names;
    // Direct children only, so a dialog owned by one of these dialogs would not change the count.
    for (QDialog* dialog : bar.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
        names << QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(':') + dialog->windowTitle();
    return names;
}

} // namespace

class TestToolWidget : public QObject
{
    Q_OBJECT

private:
    // Qt Test calls init() and cleanup() around every data row, so this environment lasts for one
    // row.
    std::unique_ptr<UiTestEnv> m_env;

private slots:
    void init() { m_env = std::make_unique<UiTestEnv>(); }

    void cleanup()
    {
        // The bar is a local of the test function, so it is gone with its child dialogs by now.
        // Any top-level widget still left is hidden before the environment goes, not deleted, as
        // it is not owned here.
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* widget : windows)
            widget->hide();
        m_env.reset();
    }

    void barFollowsTheAgentSetting_data()
    {
        QTest::addColumn<int>("daili");
        QTest::addColumn<QStringList>("opens");
        const QString explain = QStringLiteral("CSoftExplainDlg:使用介绍");
        const QString zixun = QStringLiteral("CSoftZiXunDlg:咨询客服");
        const QString daili = QStringLiteral("CDailiDlg:代理合作");
        const QString set = QStringLiteral("CSoftSetDlg:功能设置");
        const QString jiang = QStringLiteral("CJiangX:有奖参与");
        const QString about = QStringLiteral("AboutUsDialog:关于软件");
        const QStringList full{explain, zixun, daili, set, jiang, about};
        QTest::newRow("0: full bar") << 0 << full;
        // Without the agent tile later positions move down by one: position 2 opens CSoftSetDlg
        // here but CDailiDlg in the full bar. Tiles and routing must shift together.
        QTest::newRow("1: agent build, no agent tile") << 1 << QStringList{explain, zixun, set, jiang, about};
        // Only 1 marks an agent build; bar and routing agree for every other value.
        QTest::newRow("2: as 0") << 2 << full;
        QTest::newRow("-1: as 0") << -1 << full;
    }

    void barFollowsTheAgentSetting()
    {
        QFETCH(int, daili);
        QFETCH(QStringList, opens);
        G_DAILI = daili;
        ToolWidget bar;
        QCOMPARE(bar.height(), 70);
        QCOMPARE(bar.tiles().size(), opens.size());
        for (int i = 0; i < opens.size(); ++i) {
            QCOMPARE(bar.tiles().at(i)->height(), 70);
            bar.slotTurnPage(QString::number(i));
            // Earlier dialogs stay, so the count grows by one per position: after position 2 there
            // are three. The newest is last in the list.
            QCOMPARE(openedDialogs(bar).size(), i + 1);
            QCOMPARE(openedDialogs(bar).last(), opens.at(i));
        }
        for (QDialog* dialog : bar.findChildren<QDialog*>())
            QVERIFY(dialog->isVisible() && !dialog->isModal());
    }

    void captionsAndIconsInBarOrder()
    {
        G_DAILI = 1;
        const QList<ToolEntries::Entry> entries = ToolEntries::entries(G_DAILI);
        QStringList captions;
        for (const ToolEntries::Entry& entry : entries)
            captions << entry.caption + QLatin1Char('=') + entry.iconPath;
        QCOMPARE(captions, (QStringList{QStringLiteral("使用介绍=icon/title/explain.ico"),
                                        QStringLiteral("咨询客服=icon/title/zixun.ico"),
                                        QStringLiteral("功能设置=icon/title/set.ico"),
                                        QStringLiteral("有奖参与=icon/title/jiang.ico"),
                                        QStringLiteral("关于软件=icon/title/about.ico")}));
        ToolWidget bar;
        // Position 2 is the settings tile because G_DAILI is 1. The label holds the caption
        // wrapped in its colour markup, not the bare text from the entries.
        QCOMPARE(bar.tiles().at(2)->captionLabel()->text(), QStringLiteral("<font color='yellow'>功能设置</font>"));
    }

    void positionsOffTheBarOpenNothing_data()
    {
        QTest::addColumn<QString>("position");
        // The full bar has positions 0 to 5, so 6 is the first one past its end.
        QTest::newRow("past the end") << QStringLiteral("6");
        QTest::newRow("negative") << QStringLiteral("-1");
        // QString::toInt() returns 0 for text that is not a number, so a conversion whose ok flag
        // was ignored would open the first tile's dialog. The empty row covers the same trap.
        QTest::newRow("not a number") << QStringLiteral("abc");
        QTest::newRow("empty") << QString();
    }

    void positionsOffTheBarOpenNothing()
    {
        QFETCH(QString, position);
        ToolWidget bar;
        bar.slotTurnPage(position);
        QVERIFY(openedDialogs(bar).isEmpty());
    }

    void tileClickOpensExactlyOneDialog_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("caption") << QStringLiteral("caption");
        QTest::newRow("icon") << QStringLiteral("icon");
        QTest::newRow("surface") << QStringLiteral("surface");
    }

    void tileClickOpensExactlyOneDialog()
    {
        QFETCH(QString, where);
        // Icons come from the working directory, the built program's folder.
        ToolWidget bar;
        bar.resize(900, 70);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        CToolButton* about = bar.tiles().last();
        // The click needs a laid-out icon; one without width could not be hit.
        QVERIFY(about->iconLabel()->width() > 0);
        QPoint at;
        QWidget* target = tilePart(about, where, &at);

        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        // The click may land on a label inside the tile. It has to reach the tile once, whichever
        // part was hit, so the whole list is compared and a second dialog would fail.
        QCOMPARE(openedDialogs(bar), QStringList{QStringLiteral("AboutUsDialog:关于软件")});
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QCOMPARE(openedDialogs(bar).size(), 2); // every click opens a further dialog
    }

    void contactAndChatLink()
    {
        G_CONTACT_QQ = QStringLiteral("12345");
        G_QQ_CHAT_URL = QStringLiteral("http://chat.example/msgrd?v=3&uin=12345&site=qq&menu=yes");
        ToolWidget bar;
        QCOMPARE(bar.contactLabel()->text(), QStringLiteral("<font color='white' size=4><B>客服QQ:12345</B></font>"));
        QVERIFY(bar.chatLabel()->text().contains(QStringLiteral("<img src='qq.gif'>")));
        // A label that opened links by itself would bypass the slot that decides whether an
        // address may be opened.
        QVERIFY(!bar.chatLabel()->openExternalLinks());

        // A real click on the icon: the page opens once, through the checked opener.
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QLabel* chat = bar.chatLabel();
        QVERIFY(chat->width() >= 22);
        QTest::mouseClick(chat, Qt::LeftButton, {}, chat->contentsRect().center());
        QCOMPARE(m_env->opened(), QList<QUrl>{QUrl(G_QQ_CHAT_URL)});

        // A chat address that is not http(s) is never handed to the desktop.
        m_env->clearOpened();
        // Changed after the bar was built: the slot has to judge the current value, since using
        // the earlier http address would leave an entry in opened().
        G_QQ_CHAT_URL = QStringLiteral("file:///etc/passwd");
        bar.slotQQLinkClick(QString());
        QVERIFY(m_env->opened().isEmpty());
    }
};

QTEST_MAIN(TestToolWidget)
#include "test_tool_widget.moc"
