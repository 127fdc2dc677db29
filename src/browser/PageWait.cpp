#include "browser/PageWait.h"

#include "browser/BrowserControl.h"
#include "browser/NextTurn.h"
#include "browser/PreciseWake.h"

#include <QDebug>

PageWait::PageWait(BrowserControl* browser, QObject* parent)
    : QObject(parent)
    , m_browser(browser)
{
    connect(m_browser, &BrowserControl::loadStateChanged, this, &PageWait::loadStateChanged);
}

PageWait::~PageWait() = default;

void PageWait::start(Ready ready)
{
    m_roundEnd.reset();
    ++m_generation;
    m_ready = ready;
    m_round = 0;
    m_waiting = true;
    m_readAgain = false;
    m_checkPosted = false;
    m_roundDue = false;
    // Rounds end on a fixed schedule from here, whatever the renderer does: a ready-state script gets
    // only what is left of its round.
    m_clock.start();
    const quint64 generation = m_generation;
    nextTurn(this, [this, generation] {
        if (generation == m_generation && m_waiting)
            firstReading();
    });
}

void PageWait::cancel()
{
    // Also an end already on its way is not told.
    ++m_generation;
    m_roundEnd.reset();
    if (!m_waiting)
        return;
    m_waiting = false;
    qDebug() << "quit_wait";
}

int PageWait::leftInRound() const
{
    return int(qint64(m_round) * kRoundMs - m_clock.elapsed());
}

bool PageWait::readyNow(int scriptTimeoutMs, bool* ready)
{
    *ready = false;
    if (m_reading) {
        m_readAgain = true;
        return false;
    }
    if (m_ready == Ready::ReportedIsEnough && m_browser->documentReported()) {
        *ready = true;
        return true;
    }
    m_reading = true;
    const quint64 generation = m_generation;
    *ready = m_browser->readyState(scriptTimeoutMs) == BrowserControl::kComplete;
    m_reading = false;
    // Cancelled or started anew while the script ran: that reading belongs to no wait.
    return generation == m_generation && m_waiting;
}

void PageWait::firstReading()
{
    // Without a script: only a page already known to be complete passes here.
    bool ready = false;
    if (!readyNow(0, &ready))
        return;
    if (ready) {
        finish(true);
        return;
    }
    nextRound();
}

void PageWait::nextRound()
{
    m_roundEnd.reset();
    for (;;) {
        ++m_round;
        qDebug() << "waitfinish_second_xx" << m_round;
        if (m_round > kMaxRounds) {
            qDebug() << "quit_wait";
            finish(false);
            return;
        }
        // The load may have ended in an earlier round while its document did not answer yet.
        if (m_browser->loadEnded()) {
            bool ready = false;
            if (!readyNow(leftInRound(), &ready))
                return;
            if (ready) {
                finish(true);
                return;
            }
        }
        const int left = leftInRound();
        if (left > 0)
            break;
    }
    m_roundEnd = std::make_unique<PreciseWake>(leftInRound(), [this] { roundEnded(); });
    if (m_readAgain) {
        m_readAgain = false;
        loadStateChanged();
    }
}

void PageWait::roundEnded()
{
    // Not inside the wake's own call back: the next round may read the page and drop the wake.
    const quint64 generation = m_generation;
    nextTurn(this, [this, generation] {
        if (generation != m_generation || !m_waiting)
            return;
        if (m_reading) {
            m_roundDue = true;
            return;
        }
        nextRound();
    });
}

void PageWait::loadStateChanged()
{
    if (!m_waiting || m_checkPosted)
        return;
    // Read from the event loop, not inside the engine's signal.
    m_checkPosted = true;
    const quint64 generation = m_generation;
    nextTurn(this, [this, generation] {
        if (generation != m_generation)
            return;
        m_checkPosted = false;
        check();
    });
}

void PageWait::check()
{
    if (!m_waiting || m_round == 0)
        return; // the first reading, or the round's own, comes next
    bool ready = false;
    if (!readyNow(leftInRound(), &ready))
        return;
    if (ready) {
        finish(true);
        return;
    }
    if (m_roundDue) {
        m_roundDue = false;
        nextRound();
        return;
    }
    if (m_readAgain) {
        m_readAgain = false;
        loadStateChanged();
    }
}

void PageWait::finish(bool complete)
{
    ++m_generation;
    m_waiting = false;
    m_roundEnd.reset();
    // Told at once: the page is read next in the same turn, before anything else can change it.
    emit finished(complete);
}
