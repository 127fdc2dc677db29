#include "accounts/CLoginWeb.h"
#include "grab/ApplyHistoryPage.h"
#include "grab/EnumQiangPage.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppShutdown.h"
#include "ui/CShowMainWin.h"
#include "ui/PushButton2.h"
#include "ui/TitleWidget.h"
#include "ui/ToolWidget.h"
#include "ui/UiTestEnv.h"

#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> m_env;

    std::unique_ptr<CShowMainWin> makeWindow()
    {
        auto window = std::make_unique<CShowMainWin>();
        window->resize(1060, 600);
        window->show();
        return window;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<UiTestEnv>();
        AppPaths::setAppDataBaseForTests(m_env->path() + QStringLiteral("/data"));
        QDir().mkpath(m_env->path() + QStringLiteral("/data"));
        AppShutdown::resetForTests();
        QVERIFY(m_env->copyFromProgram(QStringLiteral("icon")));
    }

    void cleanup()
    {
        AppPaths::setAppDataBaseForTests(QString());
        AppShutdown::resetForTests();
        m_env.reset();
    }

    void buildsTheWindowContent()
    {
        m_env->writeConfig("[show]\ntitle=测试标题很长很长很长很长很长很长很长很长很长的名字V9.1\n[main]\ndaili=1\n");
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString title = QStringLiteral("测试标题很长很长很长很长很长很长很长很长很长的名字V9.1");
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->titleWidget()->titleLabel()->text(), title);
        QCOMPARE(window->width(), 1060);

        const Qt::WindowFlags hints = window->windowFlags() & ~Qt::WindowType_Mask;
        QCOMPARE(hints, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
        QCOMPARE(window->palette().color(QPalette::Window), QColor(73, 165, 236));

        QTabWidget* tabs = window->tabWidget();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("枚举抢购"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("自定义抢购"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("申请记录"));
        QCOMPARE(tabs->widget(2), static_cast<QWidget*>(window->historyPage()));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->widget(0), static_cast<QWidget*>(window->enumPage()));
        QCOMPARE(tabs->widget(1), static_cast<QWidget*>(window->ziPage()));
        QCOMPARE(tabs->styleSheet(),
                 QStringLiteral("QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{background:rgb(255, "
                                "255, 255, 100);}QTabBar::tab:selected{border-color: white;background:white;color:red;}"));
        QCOMPARE(window->loginPanel()->parentWidget(), static_cast<QWidget*>(window.get()));

        // Title bar on top, tool bar below it (agent build: five tiles), no gaps.
        QCOMPARE(window->titleWidget()->geometry().top(), 0);
        QCOMPARE(window->titleWidget()->height(), 20);
        QCOMPARE(window->toolWidget()->geometry().top(), 20);
        // The close button at the top right, 5 pixels from the edge (the child-process test clicks there).
        QCOMPARE(window->titleWidget()->closeButton()->geometry(), QRect(1060 - 5 - 28, 0, 28, 20));
        QCOMPARE(window->toolWidget()->tiles().size(), 5);
        QCOMPARE(window->layout()->spacing(), 0);
        QCOMPARE(window->layout()->contentsMargins(), QMargins());
        // The login panel sits at the top of the right-hand column, beside the tabs.
        QCOMPARE(window->loginPanel()->geometry().top(), tabs->geometry().top());
        QVERIFY(window->loginPanel()->geometry().left() >= tabs->geometry().right());
    }

    void minimiseButtonMinimises()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->titleWidget()->minButton(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(window->isMinimized());
        window->showNormal();
        QTRY_VERIFY(!window->isMinimized());
        QCOMPARE(window->tabWidget()->count(), 3);
    }

    void closingEndsGrabRuns_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("system close") << false;
    }

    void closingEndsGrabRuns()
    {
        QFETCH(bool, escape);
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!AppShutdown::isClosing());
        QSignalSpy finished(window.get(), &QDialog::finished);
        if (escape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(AppShutdown::isClosing());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
