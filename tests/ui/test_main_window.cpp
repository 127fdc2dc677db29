/*
 * Builds the main window in a fresh environment for each test and checks its look, its layout at
 * 1060x600 and how it answers keys, clicks and closing. init() has to set up the folder, the data
 * path and the shutdown state before a test calls makeWindow(), which runs the startup steps and
 * then shows the window. A test that needs its own configuration writes it before that call. The
 * data path and the shutdown state belong to the whole process, so cleanup() puts both back after
 * each test.
 */
#include "grab/ApplyHistoryPage.h"
#include "grab/EnumQiangPage.h"
#include "grab/TimedStartBar.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppShutdown.h"
#include "support/NextStart.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"
#include "ui/PushButton2.h"
#include "ui/TitleWidget.h"
#include "ui/ToolWidget.h"
#include "ui/UiTestEnv.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> m_env;

    // The startup steps come before the constructor, so a window is built only once they have
    // succeeded; when they fail the caller gets null. The window is shown but not yet exposed on
    // return, which is why the tests wait for exposure before they look at geometry or send input.
    std::unique_ptr<CShowMainWin> makeWindow()
    {
        if (!runStartupSteps())
            return nullptr;
        auto window = std::make_unique<CShowMainWin>();
        window->resize(1060, 600);
        window->show();
        return window;
    }

private slots:
    void init()
    {
        // The environment comes first, as the data path and the copied icons both depend on it.
        m_env = std::make_unique<UiTestEnv>();
        AppPaths::setAppDataBaseForTests(m_env->path() + QStringLiteral("/data"));
        QDir().mkpath(m_env->path() + QStringLiteral("/data"));
        // closingEndsGrabRuns() leaves the process marked as closing; without this reset its
        // second row would fail at its own check that closing has not begun.
        AppShutdown::resetForTests();
        QVERIFY(m_env->copyFromProgram(QStringLiteral("icon")));
    }

    void cleanup()
    {
        // The override names a folder inside the environment, so it is dropped before the
        // environment is.
        AppPaths::setAppDataBaseForTests(QString());
        AppShutdown::resetForTests();
        m_env.reset();
    }

    void buildsTheWindowContent()
    {
        // The title and the proxy switch have to be in the file before makeWindow(), because the
        // startup steps run there. The title is long on purpose: the width check below shows that
        // it does not stretch the window beyond 1060.
        m_env->writeConfig("[show]\ntitle=测试标题很长很长很长很长很长很长很长很长很长的名字V9.1\n[main]\ndaili=1\n");
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString title = QStringLiteral("测试标题很长很长很长很长很长很长很长很长很长的名字V9.1");
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->titleWidget()->titleLabel()->text(), title);
        QCOMPARE(window->width(), 1060);

        // The low bits of the flags hold the window type, such as dialog or plain window. Masking
        // them out leaves the hints, which are compared exactly, so an extra hint fails as well as
        // a lacking one.
        const Qt::WindowFlags hints = window->windowFlags() & ~Qt::WindowType_Mask;
        QCOMPARE(hints, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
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
        // The tool bar starts at 20, the very height of the title bar, so the two touch without
        // overlapping.
        QCOMPARE(window->toolWidget()->geometry().top(), 20);
        // The close button at the top right, 5 pixels from the edge (the child-process test clicks there).
        QCOMPARE(window->titleWidget()->closeButton()->geometry(), QRect(1060 - 5 - 28, 0, 28, 20));
        QCOMPARE(window->toolWidget()->tiles().size(), 5);
        QCOMPARE(window->layout()->spacing(), 0);
        QCOMPARE(window->layout()->contentsMargins(), QMargins());
        // The login panel sits at the top of the right-hand column, beside the tabs.
        QCOMPARE(window->loginPanel()->geometry().top(), tabs->geometry().top());
        // QRect::right() is left + width - 1: for tabs at 0 with a width of 800 it is 799, and a
        // panel directly beside them starts at 800.
        QVERIFY(window->loginPanel()->geometry().left() >= tabs->geometry().right());
    }

    void minimiseButtonMinimises()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->titleWidget()->minButton(), Qt::LeftButton, {}, QPoint(5, 5));
        // The window system carries out minimising and restoring in its own time, so both states
        // are polled instead of read once.
        QTRY_VERIFY(window->isMinimized());
        window->showNormal();
        QTRY_VERIFY(!window->isMinimized());
        QCOMPARE(window->tabWidget()->count(), 3);
    }

    // Every control of the enumerated page can be seen and reached without scrolling at the
    // window's own size (the fonts are the ones the tests run with: Debian's).
    void enumPageControlsFitAt1060x600()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->size(), QSize(1060, 600));
        EnumQiangPage* page = window->enumPage();
        // Ten controls are named singly; the sort buttons, category buttons and sort combo boxes
        // are added from their groups below.
        QList<QWidget*> controls {page->collectButton(), page->grabButton(), page->pauseButton(), page->clearButton(),
            page->selectAllButton(), page->jianLouCheckBox(), page->fromPageEdit(), page->toPageEdit(),
            page->timedStartBar()->timeEdit(), page->timedStartBar()->startButton()};
        for (QAbstractButton* button : page->sortGroup()->buttons())
            controls << button;
        for (QAbstractButton* button : page->categoryGroup()->buttons())
            controls << button;
        for (int id = 0; id < 5; ++id)
            controls << page->sortCombo(id);
        // 31 controls in total. The count catches a group that comes back short, which would
        // otherwise just make the loop below check fewer controls.
        QCOMPARE(controls.size(), 10 + 5 + 11 + 5);
        const QRect windowRect = window->rect();
        for (QWidget* control : controls) {
            // isVisible() is also true for a control that is scrolled or clipped out of sight, so
            // the rectangles are compared as well. It does need the page's tab to be the current
            // one, as it is at the start.
            QVERIFY(control->isVisible());
            // Inside the window, and inside every clipping parent up to it.
            const QRect inWindow(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            QVERIFY2(windowRect.contains(inWindow),
                qPrintable(control->objectName() + control->property("text").toString()));
            // A control can lie inside the window's rectangle and still be cut by the viewport of
            // a scroll area, so each ancestor is checked in window coordinates. The walk stops at
            // the window, which has been checked already.
            for (QWidget* parent = control->parentWidget(); parent && parent != window.get();
                 parent = parent->parentWidget()) {
                const QRect parentInWindow(parent->mapTo(window.get(), QPoint(0, 0)), parent->size());
                QVERIFY2(parentInWindow.contains(inWindow),
                    qPrintable(control->property("text").toString() + QStringLiteral(" cut by ")
                        + QString::fromLatin1(parent->metaObject()->className())));
            }
        }
        // Every tab is whole in the tab bar: no scroll arrows hide the last one.
        QTabBar* bar = window->tabWidget()->tabBar();
        for (int tab = 0; tab < bar->count(); ++tab)
            QVERIFY2(bar->rect().contains(bar->tabRect(tab)), qPrintable(bar->tabText(tab)));
        // The login state text keeps its width, so nothing beside it moves when it changes.
        auto* status = window->loginPanel()->findChild<QLabel*>(QStringLiteral("statusLabel"));
        QVERIFY(status);
        const QRect tabs = window->tabWidget()->geometry();
        // Taken before the text changes, as the measure for both texts. The size hint below must
        // also fit into it, otherwise the width would hold but the text would be cut.
        const int width = status->width();
        for (const QString& text : {QStringLiteral("<font color='red'>状态:登录失败</font>"),
                 QStringLiteral("<font color='yellow'>状态:已登录</font>")}) {
            status->setText(text);
            // A new text posts a layout request; it has to be handled before the geometry is
            // compared, or a shift would go unseen.
            QCoreApplication::processEvents();
            QCOMPARE(status->width(), width);
            QVERIFY(status->sizeHint().width() <= width);
            QCOMPARE(window->tabWidget()->geometry(), tabs);
        }
    }

    // Return in a field must not reach a title-bar button: the window stays as it is.
    void returnInAnyFieldKeepsTheWindow()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy minimise(window->titleWidget(), &TitleWidget::sigShowMin);
        QSignalSpy finished(window.get(), &QDialog::finished);
        QStringList fields;
        // Fields on a hidden page cannot take the focus, so each tab is opened in turn. Fields
        // outside the tabs stay visible and are tried again on each one.
        for (int tab = 0; tab < window->tabWidget()->count(); ++tab) {
            window->tabWidget()->setCurrentIndex(tab);
            for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
                // findChildren() searches the whole tree, so fields on other tabs and fields
                // belonging to a separate top-level window are passed over.
                if (!field->isVisible() || field->window() != window.get())
                    continue;
                field->setFocus();
                QTRY_VERIFY(field->hasFocus());
                QTest::keyClick(field, Qt::Key_Return);
                QTest::keyClick(field, Qt::Key_Enter);
                fields << field->objectName();
            }
        }
        QVERIFY2(fields.size() >= 4, qPrintable(fields.join(','))); // login account and password, page range
        QCOMPARE(minimise.count(), 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        // QDialog clicks its default button on Return, and an autoDefault button can become the
        // default when the dialog is shown or the button gets the focus. Hence both properties are
        // checked for the title-bar buttons.
        for (QPushButton* button : window->findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault(), qPrintable(button->text()));
        QVERIFY(!window->titleWidget()->minButton()->autoDefault());
        QVERIFY(!window->titleWidget()->closeButton()->autoDefault());
    }

    void closingEndsGrabRuns_data()
    {
        // Escape and close() enter QDialog by different routes, the key handler and the close
        // event; both must end in the same state.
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
        // Exactly one signal: a close handler that finished the dialog a second time would give
        // two. The first argument of the first signal is the result code.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
