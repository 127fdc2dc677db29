/*
 * Drives a grab run: it takes the run lock, then makes pass after pass over the page's rows until
 * a stop reason comes up or a pass finds its rows gone. The page supplies the rows, judges which
 * are due and turns a caption into a state, while the loop keeps the order, the pass number and
 * the signals. The page's waits, the signals and the browser calls can all end with this object
 * destroyed, so run() asks a QPointer to itself before it touches a member again.
 */
#include "grab/GrabRunCoordinator.h"

#include "accounts/LoginState.h"
#include "browser/WebBrowserClick.h"
#include "grab/GrabRunLock.h"
#include "grab/ProductTable.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"

#include <QDebug>
#include <QPointer>

GrabRunCoordinator::GrabRunCoordinator(const QString& name, GrabRunPage* page, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_page(page)
{ }

GrabRunCoordinator::~GrabRunCoordinator()
{
    // finish() has already cleared the flag for a run that ended normally, so the lock is released
    // and the end reported once per run.
    if (!m_running)
        return;
    // Destroyed inside its own run (the page went during a wait): the browsers are free again.
    m_running = false;
    GrabRunLock::instance()->release(this);
    emit runEnded(Abandoned);
}

int GrabRunCoordinator::stopReason() const
{
    // A pause wins when the application is closing as well; -1 means that the run may go on.
    if (m_page->pauseRequested())
        return Paused;
    if (AppShutdown::isClosing())
        return Closing;
    return -1;
}

void GrabRunCoordinator::finish(EndReason reason)
{
    m_running = false;
    m_page->runEnds(reason);
    // The lock goes after the page has taken in the end and before the signal, so listeners of
    // runEnded find it given back.
    GrabRunLock::instance()->release(this);
    emit runEnded(reason);
}

GrabRunCoordinator::EndReason GrabRunCoordinator::run()
{
    // The own flag is tested first, so a call from inside a running run never reaches the lock. A
    // refused call emits neither runStarted nor runEnded.
    if (m_running || !GrabRunLock::instance()->tryAcquire(this)) {
        qDebug() << "grab_run_busy" << m_name;
        return Refused;
    }
    m_running = true;
    m_pass = 0;
    m_page->runStarts();
    emit runStarted();

    QPointer<GrabRunCoordinator> self(this);
    bool previousPassApplied = true;
    for (;;) {
        ++m_pass;
        m_page->waitBeforePass(m_pass, previousPassApplied);
        if (!self)
            return Abandoned;
        if (const int reason = stopReason(); reason >= 0) {
            finish(EndReason(reason));
            return EndReason(reason);
        }

        const QList<GrabRunRow> rows = m_page->rowsOfPass(m_pass);
        emit passStarted(m_pass, rows.size());
        if (!self)
            return Abandoned;
        bool anyRowLeft = false;
        bool applied = false;
        for (int position = 0; position < rows.size(); ++position) {
            // Asked per row, not per browser: a pause during the first of two browsers still lets
            // the second one apply for this row.
            if (const int reason = stopReason(); reason >= 0) {
                finish(EndReason(reason));
                return EndReason(reason);
            }
            GrabRunRow row = rows.at(position);
            const GrabRunPage::RowCheck check = m_page->checkRow(row, position);
            // A row that is merely not due counts as left. With three rows, two gone and one
            // waiting, the run goes on; with all three gone it ends after this pass.
            if (check != GrabRunPage::RowCheck::Gone)
                anyRowLeft = true;
            if (check != GrabRunPage::RowCheck::Apply)
                continue;

            m_page->rowStarts(row);
            QString caption;
            // A copy: a login during the apply replaces the list.
            QList<QPointer<WebBrowserClick>> drivers;
            for (WebBrowserClick* driver : qAsConst(G_LOGIN_BROWSERS))
                drivers.append(driver);
            for (const QPointer<WebBrowserClick>& driver : qAsConst(drivers)) {
                if (!driver || AppShutdown::isClosing())
                    continue;
                m_page->applyStarts(row);
                emit rowApplying(row.row, row.link);
                if (!self)
                    return Abandoned;
                driver->clickApplyButton(ProductTable::withTimeParameter(row.link, Clock::now().time()), caption);
                applied = true;
                if (!self)
                    return Abandoned;
                // Kept before takeResult gets the caption, so that the signal carries it as the
                // browser left it.
                const QString readCaption = caption;
                const QString state = m_page->takeResult(row, caption, m_pass, position);
                emit applyResult(row.row, row.link, readCaption, state, m_pass);
                if (!self)
                    return Abandoned;
            }
        }
        if (!rows.isEmpty() && !anyRowLeft) {
            finish(RowsGone);
            return RowsGone;
        }
        previousPassApplied = applied;
    }
}
