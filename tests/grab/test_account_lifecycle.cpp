// The account's login, its browsers and the grab run meeting each other, through the real main
// window against the demo site: for each state a run can be in (none, countdown set, running,
// holding for a re-login, paused) and each thing that can happen to the account or the run, whether a
// run goes on, what the login panel and the run's line say, which notices go out, what is recorded
// and whether the login is kept for the next start.
//
// Cases start from a kept login (a real login of the demo account, its profile copied into each
// case's data folder), so only the cases about logging in pay for the login form's pauses.

#include "bench/ProcessMemory.h"
#include "browser/BrowserTestSupport.h"
#include "grab/EnumPageFixture.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"
#include "support/NextStart.h"
#include "support/RunTrigger.h"

#include "accounts/AccountSession.h"
#include "accounts/LoginProfiles.h"
#include "accounts/LoginState.h"
#include "grab/EnumQiangPage.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "history/ApplyHistory.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "run/TimedStart.h"
#include "support/EventWait.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo123");
const QString kIdle = QStringLiteral("<font color='yellow'>状态:未登录</font>");
const QString kDone = QStringLiteral("<font color='yellow'>状态:已登录</font>");
const QString kExpired = QStringLiteral("<font color='red'>状态:登录已失效</font>");
const QString kLoggedOutLine = QStringLiteral("已退出登录，抢购已停止");
const QString kExpiredLine = QStringLiteral("登录已失效，抢购已停止");
const QString kRowsGoneLine = QStringLiteral("抢购已停止：表中的商品都已移除");
const QString kRunGoingQuestion = QStringLiteral("正在抢购，是否暂停抢购并退出登录？");

enum RunState { NoRun, Countdown, Running, Holding, Paused };
enum Event { Login, Logout, KeptLoginRestored, SiteEndsSession, ReloginFails, ClearAll, Pause, CloseWindow };

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace

class TestAccountLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isRunning());
        m_log = std::make_unique<LogCapture>();
        m_products = EnumPageFixture::productsIn(m_site->catalog(), {QStringLiteral("我要抢购")}, 2);
        QCOMPARE(m_products.size(), 2);
        for (const DemoProduct* product : qAsConst(m_products))
            m_site->setCaption(product->id, QStringLiteral("我要抢购"));
    }

    void cleanupTestCase()
    {
        for (const DemoProduct* product : qAsConst(m_products))
            m_site->setCaption(product->id, product->caption);
    }

    void cleanup() { m_site->addAccount(kAccount, kPassword); }

    void meetings_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("event");
        QTest::addColumn<bool>("yes"); // the answer to the question the event asks, if any
        QTest::addColumn<bool>("goesOn"); // the run applies on after the event (a later run, with no run)
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line"); // the run's line once it ended; empty: not looked at
        QTest::addColumn<QString>("notice"); // a run's end notice; empty: none
        QTest::addColumn<bool>("kept"); // the login is restored at the next start

        QTest::newRow("no run, log in") << int(NoRun) << int(Login) << true << true << kDone << "" << "" << true;
        QTest::newRow("no run, log out") << int(NoRun) << int(Logout) << true << false << kIdle << "" << "" << false;
        QTest::newRow("no run, kept login restored: records name the account")
            << int(NoRun) << int(KeptLoginRestored) << true << true << kDone << "" << "" << true;
        QTest::newRow("no run, pause answered yes: the next run is not ended by it")
            << int(NoRun) << int(Pause) << true << true << kDone << "" << "" << true;
        QTest::newRow("no run, window closed") << int(NoRun) << int(CloseWindow) << true << false << kDone << ""
                                               << "" << true;

        QTest::newRow("countdown, log out: cancelled and said")
            << int(Countdown) << int(Logout) << true << false << kIdle << "" << "" << false;
        QTest::newRow("countdown, pause: cancelled") << int(Countdown) << int(Pause) << true << false << kDone << ""
                                                     << "" << true;
        QTest::newRow("countdown, clear all: goes on") << int(Countdown) << int(ClearAll) << true << true << kDone
                                                       << "" << "" << true;
        QTest::newRow("countdown, site ends the session: goes on")
            << int(Countdown) << int(SiteEndsSession) << true << true << kDone << "" << "" << true;
        QTest::newRow("countdown, window closed") << int(Countdown) << int(CloseWindow) << true << false << kDone
                                                  << "" << "" << true;

        QTest::newRow("running, log out answered yes") << int(Running) << int(Logout) << true << false << kIdle
                                                       << kLoggedOutLine << "" << false;
        QTest::newRow("running, log out answered no") << int(Running) << int(Logout) << false << true << kDone
                                                      << "" << "" << true;
        QTest::newRow("running, log in answered yes: the run stops for the new login")
            << int(Running) << int(Login) << true << false << kDone << kLoggedOutLine << "" << true;
        QTest::newRow("running, log in answered no") << int(Running) << int(Login) << false << true << kDone << ""
                                                     << "" << true;
        QTest::newRow("running, site ends the session: logged in again, goes on")
            << int(Running) << int(SiteEndsSession) << true << true << kDone << "" << "" << true;
        QTest::newRow("running, re-login fails: ends and says why")
            << int(Running) << int(ReloginFails) << true << false << kExpired << kExpiredLine
            << "枚举抢购已停止 登录已失效，抢购已停止" << true;
        QTest::newRow("running, clear all: ends") << int(Running) << int(ClearAll) << true << false << kDone
                                                  << kRowsGoneLine << "枚举抢购已停止 " + kRowsGoneLine << true;
        QTest::newRow("running, pause") << int(Running) << int(Pause) << true << false << kDone << "" << "" << true;
        QTest::newRow("running, window closed") << int(Running) << int(CloseWindow) << true << false << kDone << ""
                                                << "" << true;

        QTest::newRow("holding, log out: the re-login is cancelled")
            << int(Holding) << int(Logout) << true << false << kIdle << kLoggedOutLine << "" << false;
        QTest::newRow("holding, log in: the login takes the re-login's place, goes on")
            << int(Holding) << int(Login) << true << true << kDone << "" << "" << true;
        QTest::newRow("holding, pause: logged in again, then paused")
            << int(Holding) << int(Pause) << true << false << kDone << "" << "" << true;
        QTest::newRow("holding, window closed") << int(Holding) << int(CloseWindow) << true << false << "" << ""
                                                << "" << true;

        QTest::newRow("paused, log out: nothing asked") << int(Paused) << int(Logout) << true << false << kIdle << ""
                                                        << "" << false;
        QTest::newRow("paused, pause again: the next run is not ended by it")
            << int(Paused) << int(Pause) << true << true << kDone << "" << "" << true;
    }

    void meetings()
    {
        QFETCH(int, state);
        QFETCH(int, event);
        QFETCH(bool, yes);
        QFETCH(bool, goesOn);
        QFETCH(QString, status);
        QFETCH(QString, line);
        QFETCH(QString, notice);
        QFETCH(bool, kept);

        DemoProgramFolder folder;
        std::unique_ptr<CShowMainWin> window;
        startLoggedIn(folder, window);
        if (QTest::currentTestFailed())
            return;
        QLabel* statusLabel = window->loginPanel()->findChild<QLabel*>(QStringLiteral("statusLabel"));
        EnumQiangPage* page = window->enumPage();
        int clicksBefore = 0;
        bool windowClosed = false;

        auto act = [&] {
            if (!yes)
                MessageBoxes::queueQuestionAnswer(false); // questions answer yes unless told
            clicksBefore = clicks();
            switch (Event(event)) {
            case Login:
                button(window->loginPanel(), QStringLiteral("登录"))->click();
                break;
            case Logout:
                button(window->loginPanel(), QStringLiteral("退出登录"))->click();
                break;
            case KeptLoginRestored:
                break; // it happened at the start
            case ReloginFails:
                m_site->addAccount(kAccount, QStringLiteral("changed-elsewhere"));
                m_keptValid = false;
                m_site->endAllSessions();
                break;
            case SiteEndsSession:
                m_keptValid = false;
                m_site->endAllSessions();
                break;
            case ClearAll:
                page->clearButton()->click();
                break;
            case Pause:
                page->pauseButton()->click();
                break;
            case CloseWindow:
                windowClosed = true;
                window->close();
                break;
            }
        };

        switch (RunState(state)) {
        case NoRun:
            act();
            break;
        case Countdown: {
            const QString at = QDateTime::currentDateTime().addSecs(3600).toString(QStringLiteral("HH:mm:ss"));
            page->timedStartBar()->timeEdit()->setText(at);
            page->timedStartBar()->startButton()->click();
            TimedStart* countdown = page->timedStartBar()->countdown();
            QVERIFY(countdown->isActive());
            QTRY_VERIFY_WITH_TIMEOUT(!countdown->isWaitingForClock(), 20000);
            act();
            if (!windowClosed) {
                QCOMPARE(countdown->isActive(), goesOn);
                const QString text = page->timedStartBar()->countdownLabel()->text();
                if (event == Logout)
                    QCOMPARE(text, QStringLiteral("已退出登录，定时抢购已取消"));
                else if (!goesOn)
                    QCOMPARE(text, QStringLiteral("定时抢购已取消"));
                countdown->cancel();
            }
            break;
        }
        case Running:
        case Holding: {
            bool acted = false;
            std::unique_ptr<RunTrigger> expire;
            std::unique_ptr<RunTrigger> trigger;
            if (state == Holding) {
                // The site ends the session after the first apply; the event comes while the run holds.
                m_keptValid = false;
                expire = std::make_unique<RunTrigger>([&] { return clicks() >= 1; }, [&] { m_site->endAllSessions(); });
                trigger = std::make_unique<RunTrigger>(
                    [] { return AccountSession::instance()->state() == AccountSession::State::Renewing; },
                    [&] {
                        acted = true;
                        act();
                    });
            } else {
                // After the first outcome is taken, not at its click: the apply whose click is under
                // way when the login goes is cancelled, and its record would be missing from the
                // history checked below.
                auto outcomes = std::make_shared<QSignalSpy>(page->grabRun(), &GrabRunEngine::applyResult);
                trigger = std::make_unique<RunTrigger>([outcomes] { return outcomes->size() >= 1; },
                    [&] {
                        acted = true;
                        act();
                    });
            }
            // A run that goes on is paused once it has applied again after the event.
            RunTrigger pauseLater([&] { return acted && !windowClosed && clicks() >= clicksBefore + 2; },
                [page] { page->pauseRunNow(); });
            RunWatchdog watchdog([] { AppShutdown::markClosing(); }, 180000);
            MessageBoxes::clearShown();
            page->grabButton()->click();
            QVERIFY(waitForRunEnd(page->grabRun()));
            QVERIFY(acted);
            QCOMPARE(pauseLater.fired(), goesOn);
            // 登录 while the run holds for its re-login leaves nothing: nothing to ask.
            if (state == Holding && event == Login) {
                for (const MessageBoxes::Request& request : MessageBoxes::shown())
                    QVERIFY(!request.text.contains(kRunGoingQuestion));
            }
            // A run that stopped applied at most the product whose click was already under way.
            if (!goesOn)
                QVERIFY2(clicks() <= clicksBefore + 1, qPrintable(QString::number(clicks() - clicksBefore)));
            QVERIFY(!page->isGrabRunning());
            break;
        }
        case Paused: {
            RunTrigger pause([&] { return clicks() >= 1; }, [&] {
                MessageBoxes::queueQuestionAnswer(true);
                page->pauseButton()->click();
            });
            RunWatchdog watchdog([] { AppShutdown::markClosing(); }, 120000);
            page->grabButton()->click();
            QVERIFY(waitForRunEnd(page->grabRun()));
            QVERIFY(pause.fired());
            QVERIFY(page->runStatusPanel()->progressLabel()->text().startsWith(QStringLiteral("已暂停")));
            MessageBoxes::clearShown();
            act();
            // With no run there is nothing to ask.
            for (const MessageBoxes::Request& request : MessageBoxes::shown())
                QVERIFY(!request.text.contains(kRunGoingQuestion));
            break;
        }
        }

        if (event == Login || (state == Holding && event != Logout && event != CloseWindow))
            QTRY_VERIFY_WITH_TIMEOUT(AccountSession::instance()->state() != AccountSession::State::LoggingIn
                    && AccountSession::instance()->state() != AccountSession::State::Renewing,
                60000);
        // The pause asked with no run, or a panel action after a pause: a later run is not ended by it.
        if ((state == NoRun || state == Paused) && goesOn && !windowClosed) {
            const int before = clicks();
            RunTrigger pauseLater([&] { return clicks() >= before + 2; }, [page] { page->pauseRunNow(); });
            RunWatchdog watchdog([] { AppShutdown::markClosing(); }, 120000);
            page->grabButton()->click();
            QVERIFY(waitForRunEnd(page->grabRun()));
            QVERIFY2(pauseLater.fired(), "the run ended before applying");
        }

        if (!status.isEmpty())
            QCOMPARE(statusLabel->text(), status);
        if (!line.isEmpty())
            QCOMPARE(page->runStatusPanel()->progressLabel()->text(), line);
        const QStringList notices = LogCapture::lines().filter(QRegularExpression(QStringLiteral("^run_notice .*已停止")));
        if (notice.isEmpty())
            QVERIFY2(notices.isEmpty(), qPrintable(notices.join('|')));
        else
            QCOMPARE(notices, QStringList {QStringLiteral("run_notice ") + notice});

        // Every apply is recorded with the account that made it, also after a kept login.
        QVERIFY(ApplyHistory::instance()->flush());
        for (const ApplyRecord& record : ApplyHistory::instance()->load())
            QCOMPARE(record.account, kAccount);
        if (state == Running || state == Holding || goesOn)
            QVERIFY(!ApplyHistory::instance()->load().isEmpty() || state == Countdown);

        // A logout leaves nothing for the next start, also when it came during a re-login.
        QCOMPARE(LoginProfiles::accountToRestore(QString()), kept ? kAccount : QString());
        if (!kept) {
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(LoginProfiles::accountFolder(kAccount)), 20000);
            QVERIFY(G_LOGIN_BROWSERS.isEmpty());
        }
        // Replaced and logged-out browsers go: at most the one logged in is left.
        QTRY_VERIFY_WITH_TIMEOUT(WebBrowserClick::alive().size() <= (G_LOGGED_IN ? 1 : 0), 30000);

        if (!windowClosed)
            window->close();
        window.reset();
        if (event == Login && yes)
            m_keptValid = false; // the folder's login is a new one; the copy is still the old session
    }

    // A product page that cannot be opened reads as such, not as a chance, and is tried again (in every
    // pass when it is missing, after its own wait when the site failed it); a page that answers
    // normally without an apply button keeps the chance.
    void unopenablePage_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such product (404)") << int(DemoSite::Failure::None) << true << "无法打开" << "HTTP 404";
        QTest::newRow("server error (500)") << int(DemoSite::Failure::Error) << false << "无法打开" << "HTTP 500";
        QTest::newRow("connection closed") << int(DemoSite::Failure::Close) << false << "无法打开" << "";
        // A chance ("还有机会") leaves the enumerated row's states as they were.
        QTest::newRow("normal answer without a button") << int(DemoSite::Failure::Empty) << false << "我要抢购" << "";
    }

    void unopenablePage()
    {
        QFETCH(int, failure);
        QFETCH(bool, missing);
        QFETCH(QString, state);
        QFETCH(QString, reason);
        DemoProgramFolder folder;
        std::unique_ptr<CShowMainWin> window;
        startLoggedIn(folder, window);
        if (QTest::currentTestFailed())
            return;
        EnumQiangPage* page = window->enumPage();
        const int broken = m_products.at(0)->id;
        const QString link = missing ? m_site->productUrl(990000 + broken) : m_site->productUrl(broken);
        QVERIFY(page->model()->setData(page->model()->index(0, EnumQiangPage::LinkColumn), link, Qt::EditRole));
        if (!missing)
            m_site->setFailure(QUrl(link).path(), DemoSite::Failure(failure));
        const int good = m_products.at(1)->id;
        int tries = 0;
        connect(page->grabRun(), &GrabRunEngine::applyResult, this,
            [&](const QPersistentModelIndex&, const ApplyOutcome& outcome) { tries += outcome.link == link ? 1 : 0; });
        RunTrigger pause([&] { return m_site->clickCount(good, kAccount) >= 2 && tries >= 2; },
            [page] { page->pauseRunNow(); });
        RunWatchdog watchdog([] { AppShutdown::markClosing(); }, 120000);
        page->grabButton()->click();
        QVERIFY(waitForRunEnd(page->grabRun()));
        m_site->clearAnswerRules();
        QVERIFY(pause.fired());

        const QModelIndex cell = page->model()->index(0, EnumQiangPage::ProductStateColumn);
        QVERIFY(cell.isValid());
        QCOMPARE(cell.data().toString(), state);
        const QString toolTip = cell.data(Qt::ToolTipRole).toString();
        if (state == QStringLiteral("无法打开")) {
            QVERIFY2(toolTip.startsWith(QStringLiteral("无法打开 ") + link), qPrintable(toolTip));
            QVERIFY2(toolTip.contains(reason), qPrintable(toolTip));
        } else {
            QVERIFY(toolTip.isEmpty());
        }
        // Recorded as it was shown, each time the page was tried.
        QVERIFY(ApplyHistory::instance()->flush());
        int records = 0;
        for (const ApplyRecord& record : ApplyHistory::instance()->load()) {
            if (record.link != link)
                continue;
            ++records;
            if (state == QStringLiteral("无法打开"))
                QCOMPARE(record.applyState, state);
            else
                QCOMPARE(record.caption, QString()); // read as no button: a chance, not a failure
        }
        QVERIFY2(records >= 2, qPrintable(QString::number(records)));

        // The site answers again: the next answer replaces "无法打开", whatever it says.
        if (state == QStringLiteral("无法打开") && !missing) {
            const int before = m_site->clickCount(good, kAccount);
            RunTrigger again(
                [&] { return m_site->clickCount(good, kAccount) >= before + 2; }, [page] { page->pauseRunNow(); });
            page->grabButton()->click();
            QVERIFY(waitForRunEnd(page->grabRun()));
            QVERIFY(again.fired());
            const QModelIndex after = page->model()->index(0, EnumQiangPage::ProductStateColumn);
            QVERIFY(after.isValid());
            QVERIFY2(after.data().toString() != QStringLiteral("无法打开"), qPrintable(after.data().toString()));
        }
        window->close();
    }

    // Logins and logouts one after the other leave the browser of the last login only.
    void loginsAndLogoutsLeaveOneBrowser()
    {
        DemoProgramFolder folder;
        QVERIFY(folder.prepare(m_site.site(), "enum_jianlou=0\n"));
        QVERIFY(QDir().mkpath(folder.path() + "/data"));
        QVERIFY(runStartupSteps());
        CShowMainWin window;
        window.show();
        for (int cycle = 0; cycle < 3; ++cycle) {
            button(window.loginPanel(), QStringLiteral("登录"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(G_LOGGED_IN, 30000);
            button(window.loginPanel(), QStringLiteral("退出登录"))->click();
            QVERIFY(!G_LOGGED_IN);
        }
        button(window.loginPanel(), QStringLiteral("登录"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(G_LOGGED_IN, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(WebBrowserClick::alive().size(), 1, 30000);
        QVERIFY(!LogCapture::lines().filter(QStringLiteral("driver_retired")).isEmpty());
        // The engine ends a page's renderer once the page is gone.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessMemory::renderers() <= 1, 30000);
        m_keptValid = false;
        window.close();
    }

    // At the window's own size the panel's longest states and the collection's figures beside a
    // countdown are shown whole.
    void statusTextsShowWhole()
    {
        DemoProgramFolder folder;
        QVERIFY(folder.prepare(m_site.site(), "enum_jianlou=0\n"));
        QVERIFY(QDir().mkpath(folder.path() + "/data"));
        QVERIFY(runStartupSteps());
        CShowMainWin window;
        window.resize(1060, 600); // as the program's start does
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1060, 600));
        QLabel* status = window.loginPanel()->findChild<QLabel*>(QStringLiteral("statusLabel"));
        for (const QString& text : {QStringLiteral("<font color='yellow'>状态:重新登录中</font>"), kExpired}) {
            status->setText(text);
            QCoreApplication::processEvents();
            QVERIFY2(status->width() >= status->sizeHint().width(), qPrintable(text));
            const QRect inWindow(status->mapTo(&window, QPoint(0, 0)), status->size());
            QVERIFY(window.rect().contains(inWindow));
        }
        EnumQiangPage* page = window.enumPage();
        page->timedStartBar()->countdownLabel()->setText(QStringLiteral("将于 10:00:00 开始抢购，还剩 1:23:45"));
        page->timedStartBar()->countdownLabel()->show();
        page->timedStartBar()->clockLabel()->setText(QStringLiteral("网站时间 比本机 快 3200 毫秒"));
        page->timedStartBar()->clockLabel()->show();
        page->progressLabel()->setText(QStringLiteral("页 3/3  图 16/16"));
        page->progressLabel()->show();
        QTest::qWait(50);
        QLabel* progress = page->progressLabel();
        QVERIFY2(progress->width() >= progress->fontMetrics().horizontalAdvance(progress->text()),
            qPrintable(QString::number(progress->width())));
        window.close();
    }

private:
    // A main window that starts on the kept login, with the two products ticked on the enumerated tab.
    void startLoggedIn(DemoProgramFolder& folder, std::unique_ptr<CShowMainWin>& window)
    {
        QVERIFY(ensureKeptLogin());
        QVERIFY(folder.prepare(m_site.site(), "enum_jianlou=0\nnotify=1\n"));
        QVERIFY(QDir().mkpath(folder.path() + "/data"));
        QVERIFY(copyTree(m_keptLogin->path(), folder.path() + QStringLiteral("/data/TarVon/profiles")));
        m_site.resetRecords();
        MessageBoxes::clearShown();
        QVERIFY(runStartupSteps());
        window = std::make_unique<CShowMainWin>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (!QTest::qWaitFor([] { return G_LOGGED_IN; }, 30000))
            fprintf(stderr, "%s\n", qPrintable(LogCapture::lines().join('\n')));
        QVERIFY(G_LOGGED_IN);
        QLabel* statusLabel = window->loginPanel()->findChild<QLabel*>(QStringLiteral("statusLabel"));
        QCOMPARE(statusLabel->text(), kDone);
        EnumQiangPage* page = window->enumPage();
        page->parseListPage(QString::fromUtf8(EnumPageFixture::listPage(m_site->baseUrl().toString(), m_products)));
        page->selectAllButton()->click();
        QCOMPARE(page->model()->rowCount(), 2);
        LogCapture::clear();
    }

    int clicks()
    {
        int sum = 0;
        for (const DemoProduct* product : m_products)
            sum += m_site->clickCount(product->id, kAccount);
        return sum;
    }

    // A real login of the demo account, its kept profile copied for the cases to start from. Made
    // again after a case ended the site's sessions.
    bool ensureKeptLogin()
    {
        if (m_keptValid)
            return true;
        m_keptLogin = std::make_unique<QTemporaryDir>();
        DemoProgramFolder folder;
        if (!folder.prepare(m_site.site(), "enum_jianlou=0\n") || !QDir().mkpath(folder.path() + "/data"))
            return false;
        if (!runStartupSteps())
            return false;
        {
            CShowMainWin window;
            window.show();
            button(window.loginPanel(), QStringLiteral("登录"))->click();
            if (!QTest::qWaitFor([] { return G_LOGGED_IN; }, 30000))
                return false;
            window.close();
        }
        WebBrowserClick::destroyAll();
        EventWait::sleep(500);
        if (!copyTree(folder.path() + QStringLiteral("/data/TarVon/profiles"), m_keptLogin->path()))
            return false;
        m_keptValid = true;
        return true;
    }

    static QPushButton* button(QWidget* parent, const QString& text)
    {
        for (QPushButton* button : parent->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    DemoSiteFixture m_site;
    std::unique_ptr<LogCapture> m_log;
    QList<const DemoProduct*> m_products;
    std::unique_ptr<QTemporaryDir> m_keptLogin;
    bool m_keptValid = false;
};

KORVEL_WEB_TEST_MAIN(TestAccountLifecycle)
#include "test_account_lifecycle.moc"
