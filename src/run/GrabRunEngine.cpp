#include "run/GrabRunEngine.h"

#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "run/GrabRunLock.h"
#include "run/ProductRowModel.h"
#include "run/SiteOutage.h"
#include "site/ProductLink.h"
#include "site/SiteLinkCheck.h"
#include "site/ZiGrabStates.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

const QString GrabRunEngine::kSessionLostState = QStringLiteral("登录已失效");

GrabRunEngine::GrabRunEngine(
    const QString& name, GrabRunRules* rules, ProductRowModel* model, ApplyService* applies, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_rules(rules)
    , m_model(model)
    , m_applies(applies)
    , m_outage(new SiteOutage(this))
    , m_passTimer(new QTimer(this))
    , m_limitWatch(new QTimer(this))
    , m_restTimer(new QTimer(this))
{
    m_restTimer->setSingleShot(true);
    m_restTimer->setTimerType(Qt::PreciseTimer);
    connect(m_restTimer, &QTimer::timeout, this, &GrabRunEngine::step);
    m_limitWatch->setInterval(1000);
    connect(m_limitWatch, &QTimer::timeout, this, &GrabRunEngine::checkLimits);
    m_passTimer->setSingleShot(true);
    m_passTimer->setTimerType(Qt::PreciseTimer);
    connect(m_passTimer, &QTimer::timeout, this, &GrabRunEngine::beginPass);
    connect(m_applies, &ApplyService::applied, this, &GrabRunEngine::applied);
    connect(m_applies, &ApplyService::renewalEnded, this, &GrabRunEngine::renewalEnded);
    connect(m_applies, &ApplyService::loginChanged, this, &GrabRunEngine::loginChanged);
    connect(m_applies, &ApplyService::pageFreed, this, &GrabRunEngine::step);
    connect(m_outage, &SiteOutage::checked, this, &GrabRunEngine::siteChecked);
    connect(m_outage, &SiteOutage::ended, this,
        [this](const QDateTime&, const QDateTime&, const QString&, bool siteBack) { outageEnded(siteBack); });
    AppShutdown::onClosing(this, [this] {
        cancelStart();
        stopIfDue();
    });
}

GrabRunEngine::~GrabRunEngine()
{
    if (!m_running)
        return;
    // Destroyed during its run (the tab went): the browsers are free again. The rules and the model
    // may be half gone already, so nothing of them is asked.
    m_running = false;
    m_applies->setRunGoing(false);
    GrabRunLock::instance()->release(this);
    // Closed while an apply was under way, the program ends before its outcome: the run still ends
    // as closed, so its end is told as such.
    emit runEnded(AppShutdown::isClosing() ? Closing : Abandoned);
}

void GrabRunEngine::endForExit()
{
    cancelStart();
    finish(Closing);
}

QString GrabRunEngine::checkUrl(const QString& productLink)
{
    if (SiteLinkCheck::isConfiguredSiteLink(G_ALL_GOODS_URL))
        return G_ALL_GOODS_URL;
    return QUrl(productLink).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
        + QLatin1Char('/');
}

GrabRunEngine::Start GrabRunEngine::start()
{
    if (m_running || m_waitingForLogin || GrabRunLock::instance()->heldByOther(this)) {
        qDebug() << "grab_run_busy" << m_name;
        return Start::Refused;
    }
    if (m_applies->login() == ApplyService::Login::LoggingIn) {
        // The login under way is waited for without holding it; the run starts when it ends.
        qDebug() << "grab_run_waits_for_login" << m_name;
        m_waitingForLogin = true;
        return Start::WaitingForLogin;
    }
    begin();
    return m_running ? Start::Started : Start::Refused;
}

void GrabRunEngine::cancelStart()
{
    m_waitingForLogin = false;
}

void GrabRunEngine::begin()
{
    if (!GrabRunLock::instance()->tryAcquire(this)) {
        qDebug() << "grab_run_busy" << m_name;
        return;
    }
    m_running = true;
    m_applies->setRunGoing(true);
    m_loginRound = m_applies->loginRound();
    m_pass = 0;
    m_pauseRequested = false;
    m_passDue = false;
    m_previousPassApplied = true;
    m_rows.clear();
    m_position = 0;
    m_taken.clear();
    m_inFlight.clear();
    m_renewing.clear();
    m_retries.clear();
    m_renewals = 0;
    m_outage->takeHeldBack();
    m_clock.start();
    m_productWaits.clear();
    m_rests.clear();
    m_buttonlessPages = 0;
    m_buttonlessLink.clear();
    m_limits = std::exchange(m_nextLimits, Limits());
    m_startedMs = Clock::nowMs();
    if (m_limits.minutes > 0)
        m_limitWatch->start();
    m_rules->runStarts();
    emit runStarted();
    schedulePass();
}

void GrabRunEngine::checkLimits()
{
    if (!m_running || m_pauseRequested)
        return;
    QString why;
    if (m_limits.passes > 0 && m_pass > m_limits.passes)
        why = QStringLiteral("每日定时抢购已运行 %1 轮，已停止").arg(m_limits.passes);
    else if (m_limits.minutes > 0 && Clock::nowMs() - m_startedMs >= qint64(m_limits.minutes) * 60000)
        why = QStringLiteral("每日定时抢购已运行 %1 分钟，已停止").arg(m_limits.minutes);
    if (why.isEmpty())
        return;
    qDebug().noquote() << "schedule_run_limit" << why;
    emit limitReached(why);
    requestPause();
}

void GrabRunEngine::loginChanged()
{
    if (m_waitingForLogin) {
        const ApplyService::Login login = m_applies->login();
        if (login == ApplyService::Login::LoggingIn)
            return;
        m_waitingForLogin = false;
        qDebug() << "grab_run_login_waited" << m_name << int(login);
        if (login == ApplyService::Login::Ready)
            begin();
        else
            emit startFailed(QStringLiteral("请先登录，再抢购。"));
        return;
    }
    stopIfDue();
}

void GrabRunEngine::requestPause()
{
    if (!m_running)
        return;
    m_pauseRequested = true;
    // From the event loop: an apply announced by the step that asked (rowApplying) still goes out,
    // and the run ends after it, as after any apply under way.
    QTimer::singleShot(0, this, &GrabRunEngine::stopIfDue);
}

void GrabRunEngine::holdForQuestion()
{
    ++m_questions;
}

void GrabRunEngine::releaseQuestion()
{
    if (m_questions == 0)
        return;
    if (--m_questions > 0 || !m_running)
        return;
    // From the event loop: the answer may come inside a step of this engine.
    QTimer::singleShot(0, this, [this] {
        if (m_questions > 0 || !m_passDue) {
            step();
            return;
        }
        m_passDue = false;
        beginPass();
    });
}

int GrabRunEngine::stopReason() const
{
    if (m_pauseRequested)
        return Paused;
    if (AppShutdown::isClosing())
        return Closing;
    return loginStopReason();
}

int GrabRunEngine::loginStopReason() const
{
    const ApplyService::Login login = m_applies->login();
    // A login begun and finished while the run waited is another login: the run does not carry over.
    if (login == ApplyService::Login::Ready && m_applies->loginRound() == m_loginRound)
        return -1;
    return login == ApplyService::Login::Expired ? SessionExpired : LoggedOut;
}

void GrabRunEngine::stopIfDue()
{
    // An apply in flight or a renewal is waited for: its outcome comes and the run ends after it.
    if (!m_running || !m_inFlight.isEmpty() || !m_renewing.isEmpty())
        return;
    const int reason = stopReason();
    if (reason < 0)
        return;
    m_outage->cancelCheck();
    if (m_outage->isWaiting())
        m_outage->stopWaiting();
    m_passTimer->stop();
    finish(EndReason(reason));
}

void GrabRunEngine::schedulePass()
{
    ++m_pass;
    int delayMs = qMax(0, m_rules->delayBeforePassMs(m_pass, m_previousPassApplied));
    if (!m_previousPassApplied && !m_productWaits.isEmpty()) {
        // Every product left waits for its backoff: the next pass comes when the first wait is over.
        qint64 firstDue = -1;
        for (const ProductWait& wait : qAsConst(m_productWaits))
            firstDue = firstDue < 0 ? wait.dueMs : qMin(firstDue, wait.dueMs);
        delayMs = int(qMax<qint64>(delayMs, firstDue - m_clock.elapsed()));
    }
    m_passTimer->start(delayMs);
}

void GrabRunEngine::beginPass()
{
    if (!m_running)
        return;
    if (const int reason = stopReason(); reason >= 0) {
        finish(EndReason(reason));
        return;
    }
    // The table was emptied: nothing is left to apply for, whatever a page's rest or a question
    // would make the pass wait for.
    if (m_model->rowCount() == 0 && m_inFlight.isEmpty()) {
        finish(RowsGone);
        return;
    }
    if (m_questions > 0) {
        m_passDue = true;
        return;
    }
    m_rows = m_rules->rowsOfPass(m_pass);
    m_position = 0;
    m_taken.clear();
    m_anyRowLeft = false;
    m_passApplied = false;
    m_passOpened = 0;
    m_passButton = false;
    // The rows of the pass (links are taken at each row's turn).
    m_passProducts = int(m_rows.size());
    emit passStarted(m_pass, int(m_rows.size()));
    checkLimits();
    step();
}

void GrabRunEngine::step()
{
    if (!m_running || !m_renewing.isEmpty() || m_outage->isHolding() || m_passTimer->isActive() || m_passDue)
        return;
    for (;;) {
        if (const int reason = stopReason(); reason >= 0) {
            // The applies in flight finish first; the last outcome ends the run.
            if (m_inFlight.isEmpty())
                finish(EndReason(reason));
            return;
        }
        if (m_questions > 0)
            return; // releaseQuestion() goes on
        if (freePages() <= 0)
            return; // pageFreed() or the end of a page's rest goes on
        if (!m_retries.isEmpty()) {
            const InFlight retry = m_retries.takeFirst();
            if (!apply(retry.row, retry.position, true) || !m_running)
                return;
            continue;
        }
        const Taken taken = takeNextRow();
        if (taken == Taken::NoneLeft)
            break;
        if (taken == Taken::NotSent || !m_running)
            return;
    }
    if (!m_inFlight.isEmpty())
        return; // the last outcome goes on
    if (m_outage->hasHeldBack()) {
        // The pass ended on failures that no answer followed: the site's own page tells what they were.
        checkSite(m_outage->heldBackLink());
        return;
    }
    // Every row of the pass was removed meanwhile, or the table has none left at all.
    if ((!m_rows.isEmpty() && !m_anyRowLeft) || (m_rows.isEmpty() && m_model->rowCount() == 0)) {
        finish(RowsGone);
        return;
    }
    m_previousPassApplied = m_passApplied;
    if (holdForButtons())
        return;
    schedulePass();
}

int GrabRunEngine::freePages()
{
    const qint64 now = m_clock.elapsed();
    m_rests.erase(
        std::remove_if(m_rests.begin(), m_rests.end(), [now](qint64 until) { return until <= now; }), m_rests.end());
    return m_applies->freePages() - int(m_rests.size());
}

void GrabRunEngine::rest(const InFlight& request)
{
    const qint64 until = request.startedMs + kMinApplyMs;
    if (until <= m_clock.elapsed())
        return;
    m_rests.append(until);
    freePages(); // drops the rests that are over
    const qint64 wait = *std::min_element(m_rests.cbegin(), m_rests.cend()) - m_clock.elapsed();
    if (!m_restTimer->isActive() || m_restTimer->remainingTime() > wait)
        m_restTimer->start(int(qMax<qint64>(0, wait)));
}

bool GrabRunEngine::waitsForBackoff(const QString& link) const
{
    const auto wait = m_productWaits.constFind(link);
    return wait != m_productWaits.cend() && wait->dueMs > m_clock.elapsed();
}

void GrabRunEngine::followProductWait(const QString& link, const ApplyOutcome& outcome)
{
    if (outcome.opened()) {
        m_productWaits.remove(link);
        return;
    }
    if (outcome.siteDown.isEmpty())
        return; // a page missing on purpose (404) is no busier for being asked
    ProductWait& wait = m_productWaits[link];
    wait.delayMs = wait.delayMs <= 0 ? kProductWaitFirstMs : qMin(wait.delayMs * 2, kProductWaitMaxMs);
    wait.dueMs = m_clock.elapsed() + wait.delayMs;
    qDebug() << "product_backoff" << m_name << m_pass << link << wait.delayMs;
}

bool GrabRunEngine::holdForButtons()
{
    // Two passes in a row without a button: this whole pass, and the pages before it since the last
    // button, which began in a pass before. A pass whose pages all failed says nothing either way.
    if (m_passButton || m_passOpened == 0 || m_buttonlessPages <= m_passOpened)
        return false;
    m_buttonlessPages = 0;
    qDebug() << "site_without_buttons" << m_name << m_pass << m_buttonlessLink;
    m_outage->startButtonWait(m_buttonlessLink);
    stopIfDue();
    return !m_running || m_outage->isWaiting();
}

GrabRunEngine::Taken GrabRunEngine::takeNextRow()
{
    while (m_position < m_rows.size()) {
        const int position = m_position++;
        if (m_taken.contains(position))
            continue; // applied for before an outage's hold
        GrabRunRow row = m_rows.at(position);
        const GrabRunRules::RowCheck check = m_rules->checkRow(row, position);
        if (check != GrabRunRules::RowCheck::Gone)
            m_anyRowLeft = true;
        if (check != GrabRunRules::RowCheck::Apply)
            continue;
        m_rows[position] = row;
        // Every link is checked as it is opened, whatever put it into the table: one of another
        // host is never opened in the logged-in browser.
        if (!SiteLinkCheck::isConfiguredSiteLink(row.link) || row.link.size() > SiteLinkCheck::kMaxLinkLength) {
            qDebug() << "apply_link_refused" << m_name << m_pass << position;
            m_model->updateRow(row.row,
                [&row](ProductRow& product) { product.productState = ProductRowModel::refusedLinkState(row.link); });
            continue;
        }
        if (waitsForBackoff(row.link))
            continue; // its own page failed: asked again when its wait is over
        m_rules->rowStarts(row);
        m_taken.insert(position);
        return apply(row, position, false) ? Taken::Sent : Taken::NotSent;
    }
    return Taken::NoneLeft;
}

bool GrabRunEngine::apply(const GrabRunRow& row, int position, bool renewed)
{
    // In flight from here on: whatever the announcement below sets off (a pause, a question) waits
    // for this apply's outcome.
    const int number = m_model->rowOf(row.row);
    const InFlight request {++m_nextTicket, row, position, number >= 0 ? m_model->row(number).title : QString(),
        renewed, m_renewals, m_clock.elapsed(), Clock::now(), m_pass};
    m_inFlight.append(request);
    m_rules->applyStarts(row);
    emit rowApplying(row.row, row.link);
    const auto stillInFlight = [this, &request] {
        return std::any_of(m_inFlight.cbegin(), m_inFlight.cend(),
            [&request](const InFlight& other) { return other.ticket == request.ticket; });
    };
    if (!m_running || !stillInFlight())
        return false;
    if (!m_applies->startApply(request.ticket, ProductLink::withTimeParameter(row.link, Clock::now().time()))) {
        // No page took it (the browser went this instant): the row is not applied for in this pass.
        takeInFlight(request.ticket);
        QTimer::singleShot(0, this, &GrabRunEngine::step);
        return false;
    }
    m_passApplied = true;
    return true;
}

std::optional<GrabRunEngine::InFlight> GrabRunEngine::takeInFlight(quint64 ticket)
{
    for (int i = 0; i < m_inFlight.size(); ++i) {
        if (m_inFlight.at(i).ticket == ticket)
            return m_inFlight.takeAt(i);
    }
    return std::nullopt;
}

void GrabRunEngine::appliedAfterEnd(quint64 ticket, const ApplyOutcome& answer)
{
    const auto out = std::find_if(m_outAfterEnd.cbegin(), m_outAfterEnd.cend(),
        [ticket](const InFlight& request) { return request.ticket == ticket; });
    if (out == m_outAfterEnd.cend())
        return;
    const InFlight request = *out;
    m_outAfterEnd.erase(out);
    // A logout or the window's close ends the run at once; the click it cut short still happened.
    if (answer.caption.isEmpty() || answer.sessionLost || !answer.siteDown.isEmpty())
        return;
    qDebug() << "apply_after_run_end" << m_name << request.pass << request.position;
    ApplyOutcome outcome = answer;
    outcome.title = request.title;
    outcome.pass = request.pass;
    takeOutcome(request.row, outcome, request.position);
}

void GrabRunEngine::next()
{
    stopIfDue();
    step();
}

void GrabRunEngine::applied(quint64 ticket, const ApplyOutcome& answer)
{
    const std::optional<InFlight> taken = takeInFlight(ticket);
    if (!taken) {
        appliedAfterEnd(ticket, answer);
        return;
    }
    const InFlight request = *taken;
    if (!m_running)
        return;
    if (!answer.cancelled)
        rest(request);
    if (answer.cancelled && answer.caption.isEmpty()) {
        // The page was given up with its login before its button was read: nothing to record. An
        // apply given up after its click is the account's apply like any other. Given up while the
        // login is renewed, it goes again with the renewed login.
        if (!m_renewing.isEmpty())
            m_renewing.append(request);
        next();
        return;
    }
    ApplyOutcome outcome = answer;
    outcome.title = request.title;
    outcome.pass = m_pass;
    if (!outcome.siteDown.isEmpty()) {
        qDebug() << "apply_site_down" << m_name << m_pass << request.position << outcome.siteDown;
        if (m_outage->isWaiting()) {
            // Sent before the hold began: the row keeps its state and goes again once the site is back.
            dropForOutage(request.position, m_pass);
            next();
            return;
        }
        const bool streak
            = m_outage->holdBack({request.row, outcome, request.position, m_pass, request.began}, m_passProducts);
        if (streak && !m_outage->isChecking()) {
            checkSite(request.row.link);
            return;
        }
        next();
        return;
    }
    // The site answered: what was kept back were those products' own failures.
    m_outage->cancelCheck();
    releaseHeldBack();
    takeOutcome(request.row, outcome, request.position);
    if (!m_running)
        return;
    if (outcome.opened() && !outcome.cancelled) {
        ++m_passOpened;
        if (!outcome.caption.isEmpty() || outcome.clicked) {
            m_passButton = true;
            m_buttonlessPages = 0;
        } else {
            ++m_buttonlessPages;
            m_buttonlessLink = request.row.link;
        }
    }
    if (!outcome.sessionLost) {
        next();
        return;
    }
    // The site served a visitor's page: hold here, log in again, apply for this product once more.
    if (request.renewed && request.renewal == m_renewals) {
        m_applies->giveUpLogin();
        finish(SessionExpired);
        return;
    }
    waitForRenewal(request);
}

void GrabRunEngine::waitForRenewal(const InFlight& request)
{
    if (m_renewing.isEmpty() && request.renewal < m_renewals) {
        // Sent with the login that was renewed since: once more with the renewed one.
        m_retries.append(request);
        next();
        return;
    }
    // One renewal for all the applies of the lost login.
    const bool ask = m_renewing.isEmpty();
    m_renewing.append(request);
    if (ask) {
        ++m_renewals;
        m_applies->renewLogin();
    }
}

void GrabRunEngine::renewalEnded(ApplyService::Renewal renewal)
{
    if (m_renewing.isEmpty())
        return;
    const QList<InFlight> waited = std::exchange(m_renewing, {});
    if (!m_running)
        return;
    if (renewal != ApplyService::Renewal::Renewed) {
        finish(renewal == ApplyService::Renewal::Closing      ? Closing
                : renewal == ApplyService::Renewal::Cancelled ? LoggedOut
                                                              : SessionExpired);
        return;
    }
    if (const int reason = stopReason(); reason >= 0) {
        finish(EndReason(reason));
        return;
    }
    m_retries = waited + m_retries;
    step();
}

void GrabRunEngine::takeOutcome(const GrabRunRow& row, ApplyOutcome& outcome, int position)
{
    outcome.link = row.link;
    const int number = m_model->rowOf(row.row);
    if (outcome.sessionLost) {
        qDebug() << "session_expired" << m_name << m_pass << position << row.link;
        outcome.applyState = {kSessionLostState, ProductRowModel::resultColour(), true, QString()};
        // The product keeps the state it had: the record names it as the row shows it.
        if (number >= 0)
            outcome.productState = m_model->row(number).productState;
    } else if (!outcome.openFailure.isEmpty()) {
        qDebug() << "apply_open_failed" << m_name << m_pass << position << outcome.openFailure;
        outcome.productState = ProductRowModel::openFailureState(row.link, outcome.openFailure);
        followProductWait(row.link, outcome);
    } else {
        followProductWait(row.link, outcome);
        m_rules->judge(row, outcome, position);
        // An answer that keeps the row's states would keep "无法打开" for as long as the answers stay
        // the same: the page opened, so the row shows what its button read.
        if (outcome.productState.isEmpty() && number >= 0
            && m_model->row(number).productState.text == ApplyOutcome::openFailureText()) {
            outcome.productState = {
                ZiGrabStates::normalizedResult(outcome.caption), ProductRowModel::collectedColour(), false, QString()};
        }
    }
    if (number >= 0)
        outcome.title = m_model->row(number).title;
    // A result for a row that went is not shown, nor recorded as written.
    if (!m_model->takeOutcome(row.row, outcome)) {
        outcome.applyState = StateText();
        outcome.productState = StateText();
    }
    emit applyResult(row.row, outcome);
}

void GrabRunEngine::releaseHeldBack()
{
    const QList<SiteOutage::HeldOutcome> held = m_outage->takeHeldBack();
    for (SiteOutage::HeldOutcome failed : held)
        takeOutcome(failed.row, failed.outcome, failed.position);
}

void GrabRunEngine::checkSite(const QString& link)
{
    // No apply starts until the site's own page has answered; the ones in flight still come.
    m_checkUrl = checkUrl(link);
    m_outage->check(m_checkUrl);
}

void GrabRunEngine::siteChecked(const QString& failure)
{
    if (!m_running)
        return;
    if (failure.isEmpty()) {
        // The site answers whole: the streak was those products' own trouble.
        qDebug() << "site_answers_products_fail" << m_name << m_pass;
        releaseHeldBack();
        next();
        return;
    }
    holdForSite(failure);
}

void GrabRunEngine::holdForSite(const QString& why)
{
    // The outcomes of the streak are the outage's, not the products': the rows keep their states and
    // the history gets one record of the outage instead.
    m_resumePosition = m_outage->resumePosition(m_pass);
    const QList<SiteOutage::HeldOutcome> held = m_outage->takeHeldBack();
    for (const SiteOutage::HeldOutcome& dropped : held)
        dropForOutage(dropped.position, dropped.pass);
    m_outage->startWaiting(m_checkUrl, why);
    stopIfDue();
}

void GrabRunEngine::dropForOutage(int position, int pass)
{
    // Applies in flight finish in any order: the pass goes on from the first row the outage took.
    if (pass != m_pass)
        return;
    m_taken.remove(position);
    m_resumePosition = qMin(m_resumePosition, position);
}

void GrabRunEngine::outageEnded(bool siteBack)
{
    if (!m_running || !siteBack)
        return;
    if (m_outage->kind() == SiteOutage::Kind::NoButton) {
        // Held after a pass ended: the run goes on with the next one.
        qDebug() << "site_buttons_back" << m_name << m_pass;
        schedulePass();
        return;
    }
    qDebug() << "site_back_resume" << m_name << m_pass << m_resumePosition;
    m_position = m_resumePosition;
    step();
}

void GrabRunEngine::finish(EndReason reason)
{
    if (!m_running)
        return;
    releaseHeldBack();
    m_running = false;
    m_pauseRequested = false;
    m_passDue = false;
    m_passTimer->stop();
    m_limitWatch->stop();
    m_restTimer->stop();
    m_rests.clear();
    m_outage->cancelCheck();
    m_limits = Limits();
    m_outAfterEnd.append(m_inFlight);
    m_inFlight.clear();
    m_renewing.clear();
    m_retries.clear();
    m_applies->setRunGoing(false);
    qDebug() << "grab_run_end" << m_name << reason;
    m_rules->runEnds(reason);
    GrabRunLock::instance()->release(this);
    emit runEnded(reason);
}
