#include "browser/ApplySteps.h"

#include "browser/BoundedWait.h"
#include "browser/BrowserControl.h"
#include "browser/NextTurn.h"
#include "browser/PageWait.h"
#include "browser/PreciseWake.h"
#include "config/ConfigValues.h"

#include <QDebug>

namespace {

// How long the engine's word on a failed page may take after the page's own report of its load.
constexpr int kFailureWordMs = PageWait::kMaxRounds * PageWait::kRoundMs / 4;

} // namespace

ApplySteps::ApplySteps(BrowserControl* browser, QObject* parent)
    : QObject(parent)
    , m_browser(browser)
{
    if (!m_browser)
        return;
    m_pageWait = new PageWait(m_browser, this);
    m_failureWait = new BoundedWait(this);
    m_failureWait->wakeOn(m_browser, &BrowserControl::loadStateChanged);
    connect(m_pageWait, &PageWait::finished, this, [this](bool complete) {
        if (!m_confirming)
            pageLoaded(complete);
        else if (complete)
            click();
        else
            finish(); // the newest document did not come in time
    });
}

ApplySteps::~ApplySteps() = default;

void ApplySteps::start(const QString& url)
{
    ++m_generation;
    m_running = true;
    m_url = url;
    m_outcome = ApplyOutcome();
    m_siteDown.clear();
    m_confirming = false;
    m_found = false;
    m_rounds = 0;
    dropWake();
    qDebug() << "waitWebFinish_11";
    if (!m_browser || !m_browser->window()) {
        m_outcome.openFailure = m_browser ? QStringLiteral("页面在时限内没有打开") : QStringLiteral("没有可用的浏览器");
        if (m_browser)
            m_siteDown = QStringLiteral("没有应答");
        finish();
        return;
    }
    // The page's own report of its load is enough here: the click's script confirms the document.
    // The button is all the apply needs: the page's pictures, media and fonts are not fetched.
    m_browser->navigate(url, BrowserControl::Fetch::PageOnly);
    m_pageWait->start(PageWait::Ready::ReportedIsEnough);
}

void ApplySteps::cancel()
{
    if (!m_running)
        return;
    if (m_pageWait)
        m_pageWait->cancel();
    if (m_failureWait)
        m_failureWait->cancel();
    dropWake();
    // A cancelled apply says nothing about the site.
    m_outcome.openFailure.clear();
    m_siteDown.clear();
    m_outcome.cancelled = true;
    if (m_found)
        qDebug() << "clickurl_load_finish__end";
    finish();
}

void ApplySteps::pageLoaded(bool complete)
{
    if (!complete) {
        m_outcome.openFailure = QStringLiteral("页面在时限内没有打开");
        m_siteDown = QStringLiteral("没有应答");
        finish();
        return;
    }
    qDebug() << "clickurl_load_finish" << m_url;
    click();
}

void ApplySteps::click()
{
    // Finding the button, reading its caption (before the click, as the grab runs judge it) and
    // clicking it is one script call: the page cannot change in between. The same call tells whether
    // the page was served to a visitor: the login has expired on the site.
    bool found = false;
    bool wasClicked = false;
    bool visitorPage = false;
    QString caption;
    const quint64 generation = m_generation;
    const BrowserControl::CallResult called
        = m_browser->clickFirstWithClass(QStringLiteral("btn-buy"), &found, &caption, &wasClicked, &visitorPage);
    if (generation != m_generation)
        return; // cancelled while the script ran
    if (called == BrowserControl::CallResult::NotConfirmed && !m_confirming) {
        // The report named another document: wait for the newest one as every other wait does.
        m_confirming = true;
        m_pageWait->start();
        return;
    }
    if (called != BrowserControl::CallResult::Done) {
        qDebug() << "get_Document_error";
        askFailure(&ApplySteps::finish);
        return;
    }
    clicked(found, wasClicked, caption, visitorPage);
}

void ApplySteps::clicked(bool found, bool wasClicked, const QString& caption, bool visitorPage)
{
    m_outcome.sessionLost = visitorPage;
    if (visitorPage)
        qDebug() << "session_lost" << m_url;
    m_found = found;
    if (!found) {
        if (visitorPage)
            end();
        else
            askFailure(&ApplySteps::end);
        return;
    }
    m_outcome.caption = caption;
    m_outcome.clicked = wasClicked;
    qDebug() << "startClick_" << caption;
    m_sinceClick.start();
    wakeIn(kAfterClickMs, &ApplySteps::afterClick);
}

void ApplySteps::askFailure(void (ApplySteps::*then)())
{
    m_afterFailure = then;
    // The page's report of its load event may come before the engine's word on the answer's status.
    m_failureWait->start(
        m_browser->engineLoadEnded() ? 0 : kFailureWordMs, [this] { return m_browser->engineLoadEnded(); },
        [this](bool) { failureKnown(); });
}

void ApplySteps::failureKnown()
{
    m_outcome.openFailure = m_browser->loadFailure();
    m_siteDown = m_browser->siteDownReason();
    if (!m_outcome.openFailure.isEmpty())
        qDebug() << "apply_page_failed" << m_outcome.openFailure;
    (this->*m_afterFailure)();
}

void ApplySteps::afterClick()
{
    // The configured wait after the click: G_WAIT_SEC + 1 rounds when it is above 0, none otherwise,
    // each on the schedule from the click so that the rounds do not drift.
    if (G_WAIT_SEC <= 0 || m_rounds >= G_WAIT_SEC + 1) {
        end();
        return;
    }
    const qint64 due = kAfterClickMs + qint64(m_rounds + 1) * kWaitRoundMs;
    wakeIn(int(qMax<qint64>(0, due - m_sinceClick.elapsed())), &ApplySteps::waitRound);
}

void ApplySteps::waitRound()
{
    ++m_rounds;
    qDebug() << "cccccccccc";
    qDebug() << "ddddddddd";
    afterClick();
}

void ApplySteps::end()
{
    qDebug() << "clickurl_load_finish__end";
    finish();
}

void ApplySteps::wakeIn(int ms, void (ApplySteps::*step)())
{
    dropWake();
    const quint64 generation = m_generation;
    m_wake = std::make_unique<PreciseWake>(
        ms,
        [this, step, generation] {
            if (generation == m_generation)
                (this->*step)();
        },
        this);
}

void ApplySteps::dropWake()
{
    // The wake may be the one whose call back is running: it goes from the event loop.
    if (m_wake)
        m_wake.release()->deleteLater();
}

void ApplySteps::finish()
{
    m_running = false;
    dropWake();
    if (!m_outcome.sessionLost && !m_outcome.openFailure.isEmpty())
        m_outcome.siteDown = m_siteDown;
    else
        m_outcome.siteDown.clear();
    if (m_outcome.sessionLost)
        m_outcome.openFailure.clear();
    const quint64 generation = ++m_generation;
    const ApplyOutcome outcome = m_outcome;
    nextTurn(this, [this, generation, outcome] {
        if (generation == m_generation)
            emit finished(outcome);
    });
}
