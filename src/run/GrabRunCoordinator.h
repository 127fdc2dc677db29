#pragma once

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include "site/ApplyOutcome.h"

class ProductRowModel;
class SiteOutage;
class WebBrowserClick;

// One row of a pass: the table row (a handle that turns invalid when the row is removed) and the
// product link to apply for.
struct GrabRunRow
{
    QPersistentModelIndex row;
    QString link;
};

// What a grab page gives a run: the rows of each pass, its pause request and its rules for what an
// apply's caption means for a row. The page keeps its own log lines and button states; the
// coordinator owns the order and writes every outcome into the page's model.
class GrabRunPage
{
public:
    // What a row of the pass is at its turn.
    enum class RowCheck {
        Apply, // apply for `link` (the page may have refreshed it)
        Skip, // not now (unticked, empty link)
        Gone // the row no longer exists; a pass whose rows are all gone ends the run
    };

    virtual ~GrabRunPage() = default;

    // Buttons and flags for a starting or ended run.
    virtual void runStarts() = 0;
    virtual void runEnds(int reason) = 0; // a GrabRunCoordinator::EndReason
    // The wait before pass `pass`; `previousPassApplied` tells whether the pass before applied anything.
    virtual void waitBeforePass(int pass, bool previousPassApplied) = 0;
    // The pause request of the run going on (there is none between runs).
    virtual bool pauseRequested() const = 0;
    // The rows of a pass, taken at its start.
    virtual QList<GrabRunRow> rowsOfPass(int pass) = 0;
    virtual RowCheck checkRow(GrabRunRow& row, int position) = 0;
    // Called once per row before its applies, and before each driver's apply.
    virtual void rowStarts(const GrabRunRow& row) { Q_UNUSED(row); }
    virtual void applyStarts(const GrabRunRow& row) { Q_UNUSED(row); }
    // Sets the states the outcome's caption (empty when the page gave none) means for the row by the
    // tab's rules; states left empty keep the row's.
    virtual void judge(const GrabRunRow& row, ApplyOutcome& outcome, int position) = 0;
};

// Runs a grab run: pass after pass over the rows a page gives, applying for each row through every
// driver of G_LOGIN_BROWSERS, until the page's pause request, the main window's close, a pass
// without rows, or the end of the account's login ends it: a run never passes without a browser.
// Only one run in the process drives the browsers (GrabRunLock).
//
// Hooks for features beside the run. All signals are emitted on the GUI thread from inside run() and
// are delivered directly: a slot may wait (nested event loops) and the run looks everything up
// again afterwards. Pause and close are checked before every row, so a slot of applyResult that
// waits (for example to log in again) runs before the next row's apply.
//   runStarted()                               after the lock is taken and the page's buttons set
//   runEnded(reason)                           once per run, after the page restored its buttons;
//                                              also when the coordinator is destroyed mid-run
//   passStarted(pass, rowCount)                rows taken for the pass (1-based pass number)
//   rowApplying(row, link)                     before each driver's apply for the row
//   applyResult(row, outcome)                  after each apply, once its states are in the model:
//                                              the caption read before the click (empty when
//                                              none), the states written (empty when the row kept
//                                              its states or is gone), the title, link and pass
//
// Applies that cannot reach the site (5xx, refused or timed-out connections) several times in a row
// are an outage, not the products' failures: the run holds at the row where it stopped, writes
// nothing into the rows, asks the site with one request at a time (siteOutage() tells the waiting
// and its end) and goes on from that row once the site answers. Pause, close and logout end the
// hold as they end a run.
//
// An apply that finds a visitor's page (the login expired on the site) marks the row, holds the run
// while SessionKeeper logs the account in again and applies for the same product once more with
// the renewed driver. When the login cannot be renewed, or expires again at once, the run ends
// (SessionExpired).
class GrabRunCoordinator : public QObject
{
    Q_OBJECT

public:
    enum EndReason {
        Paused, // the page's pause request
        Closing, // the main window closes
        RowsGone, // every row of a pass was removed
        Abandoned, // the coordinator (its page) was destroyed during the run
        Refused, // another run holds the browsers: this one never started (runStarted not emitted)
        SessionExpired, // the login expired and could not be renewed
        LoggedOut // the user logged out (or began another login): no browser is left to apply with
    };
    Q_ENUM(EndReason)

    // `name` tells the runs apart for observers ("enum", "zi").
    GrabRunCoordinator(const QString& name, GrabRunPage* page, ProductRowModel* model, QObject* parent);
    ~GrabRunCoordinator() override;

    // The application state of a row whose apply found the login expired.
    static const QString kSessionLostState;

    QString name() const { return m_name; }
    bool isRunning() const { return m_running; }
    int pass() const { return m_pass; }
    // The watch on the site's reachability, with the signals of an outage's wait.
    SiteOutage* siteOutage() const { return m_outage; }

    // Runs until the run ends and returns its reason. Refused at once while another run is active.
    // The coordinator may be destroyed inside (its page deleted during a wait); the caller then must
    // not touch the page: the result is Abandoned.
    EndReason run();

    // Takes one apply's outcome for `row`: a page that could not be opened and a visitor's page get
    // their own states, any other caption is judged by the page; the states go into the model (none
    // when the row is gone) and applyResult tells the observers. The run calls it after every apply,
    // with the outcome's pass set.
    void takeOutcome(const GrabRunRow& row, ApplyOutcome& outcome, int position);

signals:
    void runStarted();
    void runEnded(GrabRunCoordinator::EndReason reason);
    void passStarted(int pass, int rowCount);
    void rowApplying(const QPersistentModelIndex& row, const QString& link);
    void applyResult(const QPersistentModelIndex& row, const ApplyOutcome& outcome);

private:
    // The reason to end now, or -1 to go on.
    int stopReason() const;
    // The reason when the account has no browser to apply with, or the login the run began with
    // has been left (logged out, another login begun), or -1.
    int accountStopReason() const;
    enum class Applied { Done, Stop, Abandoned, SiteDown };
    // Applies for `row` through `driver`, renewing an expired login on the way. On Stop the run has
    // finished with `*reason`; SiteDown: the apply completed an outage's streak.
    Applied applyThrough(WebBrowserClick* driver, GrabRunRow& row, int position, EndReason* reason);
    void finish(EndReason reason);
    // Writes the outcomes kept back as the products' own failures: the site answered after all, or
    // the run ends. False when the coordinator went meanwhile.
    bool releaseHeldBack();
    // Holds through an outage seen at `row`; the position to go on from, or -1 when the run ended
    // (Stop, with *reason) or was abandoned (Abandoned).
    int holdForSite(const GrabRunRow& row, Applied* outcome, EndReason* reason);

    QString m_name;
    GrabRunPage* m_page = nullptr;
    ProductRowModel* m_model = nullptr;
    bool m_running = false;
    int m_pass = 0;
    int m_accountRound = 0; // AccountSession's round when the run began
    SiteOutage* m_outage = nullptr;
};
