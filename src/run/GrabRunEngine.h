#pragma once

#include "run/ApplyService.h"
#include "run/GrabRunRules.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>

#include <optional>

class ProductRowModel;
class QTimer;
class SiteOutage;

// Runs a grab tab's runs: pass after pass over the rows its rules give, each row an apply request to
// the ApplyService, until a pause, the main window's close, a pass without rows, or the end of the
// account's login ends it: a run never passes without a browser. As many applies are in flight as
// the service has free pages: rows are taken in the pass's order as pages come free, and each
// outcome is taken when it comes, in the order they finish. It waits only by timers and
// signals: start() and every other call return at once, and the outcome of an apply is taken when
// it comes. Only one run in the process drives the browsers (GrabRunLock). Widget-free.
//
// Signals, all emitted from the engine's own steps:
//   runStarted()                 after the lock is taken
//   runEnded(reason)             once per started run; also when the engine is destroyed mid-run
//   passStarted(pass, rowCount)  rows taken for the pass (1-based pass number)
//   rowApplying(row, link)       before each apply for the row
//   applyResult(row, outcome)    after each apply, once its states are in the model: the caption read
//                                before the click (empty when none), the states written (empty when
//                                the row kept its states or is gone), the title, link and pass
//
// A product whose own page fails at the site's level (5xx, a refused, reset, cut or timed-out
// connection) is that product's trouble: its row says why, the run goes on with the others, and the
// product waits a backoff of its own (kProductWaitFirstMs doubling to kProductWaitMaxMs) before it
// is asked again; passes skip it meanwhile. Only different products failing one after another make
// the run ask the site itself, at its list page (checkUrl()); when that page does not come whole
// either it is an outage: the run holds at the row where it stopped, writes nothing of the
// streak into the rows, asks the site with one request at a time (siteOutage() tells the waiting
// and its end) and goes on from that row once a page of it comes whole. Two passes in a row whose
// opened product pages had no apply button (a whole pass, and the pages of the pass before since
// its last button) hold the run the same way until a product page has its button again (SiteOutage::Kind::NoButton),
// and the run goes on with the next pass. Pause, close and logout end either hold as they end a run.
//
// No answer makes a run faster than its rhythm: a page is given no next apply until kMinApplyMs
// after its last one began, however soon that one ended (a page without a button, a refused
// connection).
//
// An apply that finds a visitor's page (the login expired on the site) marks the row, holds the run
// while the service logs the account in again and applies for the same product once more. The
// applies in flight with it belong to the same lost login: they wait for that one renewal too. When
// the login cannot be renewed, or expires again at once, the run ends (SessionExpired).
class GrabRunEngine : public QObject
{
    Q_OBJECT

public:
    enum EndReason {
        Paused, // the pause request
        Closing, // the main window closes
        RowsGone, // every row of a pass was removed
        Abandoned, // the engine (its tab) was destroyed during the run
        Refused, // another run holds the browsers: this one never started (runStarted not emitted)
        SessionExpired, // the login expired and could not be renewed
        LoggedOut // the user logged out (or began another login): no browser is left to apply with
    };
    Q_ENUM(EndReason)

    // `name` tells the runs apart for observers ("enum", "zi"). The rules, model and service stay the
    // caller's and must outlive the engine.
    GrabRunEngine(
        const QString& name, GrabRunRules* rules, ProductRowModel* model, ApplyService* applies, QObject* parent);
    ~GrabRunEngine() override;

    // The application state of a row whose apply found the login expired.
    static const QString kSessionLostState;

    // An apply's own rhythm: the 250 ms after a click.
    static constexpr int kMinApplyMs = 250;
    // A product whose page failed at the site's level is asked again after 2 s: at a launch minute
    // an overloaded page is often back within seconds. Each further failure doubles the wait, up to
    // 30 s (the site's own slow probes), so a broken page costs one apply every half minute.
    static constexpr int kProductWaitFirstMs = 2000;
    static constexpr int kProductWaitMaxMs = 30000;

    // The page of the site an outage's check and hold ask: the configured list page (a page of the
    // site that is no product's, read whole by every collection), or the root of `productLink`'s
    // site when none is configured.
    static QString checkUrl(const QString& productLink);

    QString name() const { return m_name; }
    ApplyService* applies() const { return m_applies; }
    bool isRunning() const { return m_running; }
    int pass() const { return m_pass; }
    // The watch on the site's reachability, with the signals of an outage's wait.
    SiteOutage* siteOutage() const { return m_outage; }

    enum class Start {
        Started,
        WaitingForLogin, // a login is under way: the run starts once it has ended (startFailed if it fails)
        Refused // a run goes on already, or another tab's run holds the browsers
    };
    Start start();
    bool isWaitingForLogin() const { return m_waitingForLogin; }
    // Drops a start that waits for a login.
    void cancelStart();

    // Ends the run before its next apply: the applies in flight and their waits finish first. Nothing
    // between runs (a request is never left for the next run).
    void requestPause();
    bool pauseRequested() const { return m_pauseRequested; }
    // The process ends now (the title bar's close): the run going on ends as closed at once, without
    // the applies in flight, whose outcomes would never come.
    void endForExit();

    // The limits of a daily start's run: its passes and its minutes (by the machine's clock); 0 for none.
    struct Limits
    {
        int passes = 0;
        int minutes = 0;
    };
    // Limits for the run started next (and only that one).
    void setLimitsForNextRun(const Limits& limits) { m_nextLimits = limits; }

    // A question about the run is open: no apply starts until as many releases have come.
    void holdForQuestion();
    void releaseQuestion();

    // Takes one apply's outcome for `row`: a page that could not be opened and a visitor's page get
    // their own states, any other caption is judged by the rules; the states go into the model (none
    // when the row is gone) and applyResult tells the observers.
    void takeOutcome(const GrabRunRow& row, ApplyOutcome& outcome, int position);

signals:
    void runStarted();
    void runEnded(GrabRunEngine::EndReason reason);
    void passStarted(int pass, int rowCount);
    void rowApplying(const QPersistentModelIndex& row, const QString& link);
    void applyResult(const QPersistentModelIndex& row, const ApplyOutcome& outcome);
    // A start that waited for a login could not happen: why, as the grab button would say it.
    void startFailed(const QString& why);
    // The run reached one of its limits and pauses: "每日定时抢购已运行 2 轮，已停止".
    void limitReached(const QString& why);

private:
    struct InFlight
    {
        quint64 ticket = 0;
        GrabRunRow row;
        int position = 0;
        QString title; // read before the apply: a row removed during it still names its product
        bool renewed = false; // the second apply of the row, after a renewed login
        int renewal = 0; // the run's renewals asked for when the apply began
        qint64 startedMs = 0; // on m_clock
        QDateTime began;
        int pass = 0;
    };
    struct ProductWait
    {
        qint64 dueMs = 0; // on m_clock
        int delayMs = 0;
    };

    void begin();
    void checkLimits();
    void loginChanged();
    // The reason to end now, or -1 to go on.
    int stopReason() const;
    int loginStopReason() const;
    // Ends a hold or a pass wait as soon as a stop reason says so.
    void stopIfDue();
    void schedulePass();
    void beginPass();
    // Goes on from the current row: the next apply, the end of the pass, or the end of the run.
    void step();
    // False when no page took the request.
    bool apply(const GrabRunRow& row, int position, bool renewed);
    // The request of `ticket` taken out of the applies in flight.
    std::optional<InFlight> takeInFlight(quint64 ticket);
    // An apply that found a visitor's page: after the one renewal of the lost login it goes again.
    void waitForRenewal(const InFlight& request);
    enum class Taken { Sent, NotSent, NoneLeft };
    // Takes the pass's next row to apply for and starts its apply.
    Taken takeNextRow();
    // A row whose apply the outage took: it goes again when the hold ends.
    void dropForOutage(int position, int pass);
    // After an outcome: the end of the run when it is due, else the next applies.
    void next();
    void applied(quint64 ticket, const ApplyOutcome& outcome);
    // The answer of an apply still out when its run ended: one given up after its button was read
    // is the account's apply like any other and is written and told; any other says nothing.
    void appliedAfterEnd(quint64 ticket, const ApplyOutcome& outcome);
    void renewalEnded(ApplyService::Renewal outcome);
    // The streak is complete, or a pass ended on failures: the site's own page tells whether it is an
    // outage.
    void checkSite(const QString& link);
    void siteChecked(const QString& failure);
    void holdForSite(const QString& why);
    void outageEnded(bool siteBack);
    // After a product's own failure or its page opening: its backoff.
    void followProductWait(const QString& link, const ApplyOutcome& outcome);
    bool waitsForBackoff(const QString& link) const;
    // Pages free for the next apply: the service's, less those still in their rhythm.
    int freePages();
    void rest(const InFlight& request);
    // After a pass: whether its pages came without buttons once too often; then the hold begins.
    bool holdForButtons();
    // Writes the outcomes kept back as the products' own failures: the site answered after all, or
    // the run ends.
    void releaseHeldBack();
    void finish(EndReason reason);

    QString m_name;
    GrabRunRules* m_rules = nullptr;
    ProductRowModel* m_model = nullptr;
    ApplyService* m_applies = nullptr;
    SiteOutage* m_outage = nullptr;
    QTimer* m_passTimer = nullptr;
    QTimer* m_limitWatch = nullptr;
    Limits m_nextLimits;
    Limits m_limits;
    qint64 m_startedMs = 0;

    bool m_running = false;
    bool m_waitingForLogin = false;
    bool m_pauseRequested = false;
    int m_questions = 0;
    bool m_passDue = false; // the pass wait ended while a question held the run
    int m_pass = 0;
    int m_loginRound = 0; // the service's round when the run began
    bool m_previousPassApplied = true;

    QList<GrabRunRow> m_rows; // the pass's rows
    int m_position = 0; // the next row of the pass to take
    QSet<int> m_taken; // rows of the pass applied for, or in flight: an outage's resumption skips them
    bool m_anyRowLeft = false;
    bool m_passApplied = false;
    quint64 m_nextTicket = 0;
    QList<InFlight> m_inFlight; // in the order they began
    QList<InFlight> m_outAfterEnd; // still in flight when their run ended
    QList<InFlight> m_renewing; // the rows whose applies wait for a renewed login
    QList<InFlight> m_retries; // the same rows once the login is renewed: they go before the next rows
    int m_renewals = 0;
    int m_resumePosition = 0; // where the pass goes on after the outage's hold
    QString m_checkUrl; // the page the check under way asks

    QElapsedTimer m_clock; // the run's, for the backoffs and the rhythm
    QHash<QString, ProductWait> m_productWaits; // by link
    int m_passProducts = 0; // the products a pass asks at most
    QList<qint64> m_rests; // pages resting until these times (m_clock)
    QTimer* m_restTimer = nullptr;
    int m_passOpened = 0; // product pages of the pass that opened (no visitor's page)
    bool m_passButton = false; // and one of them had its apply button
    QString m_buttonlessLink; // a product page that opened without a button
    int m_buttonlessPages = 0; // opened pages in a row without a button, across passes
};
