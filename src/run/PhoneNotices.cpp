/*
 * Builds the phone notices for wins, run ends, site trouble and failed starts, and passes them to
 * one shared PhoneNoticeSender. The public methods reach send() either directly or through
 * sendTitled(), and do nothing while no notice address is configured. runStarted() gives the tab a
 * new run number and forgets its announced links; the numbers also limit failure logging to one
 * line per run.
 */
#include "run/PhoneNotices.h"

#include "config/ConfigValues.h"
#include "kit/AppServices.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "run/PhoneNoticeSender.h"
#include "run/RunNotices.h"
#include "site/NoticeText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

PhoneNotices* PhoneNotices::instance()
{
    // A QPointer, so that if the adopted object is destroyed the next call makes a new one instead
    // of returning a dangling pointer.
    static QPointer<PhoneNotices> notices;
    if (!notices) {
        notices = new PhoneNotices;
        AppServices::adopt(notices);
    }
    return notices;
}

PhoneNotices::PhoneNotices(QObject* parent)
    : QObject(parent)
    , m_sender(new PhoneNoticeSender(this))
{
    // The condition reads the sender directly and holds once no request is waiting for its answer.
    PhoneNoticeSender* sender = m_sender;
    AppShutdown::addLastWork(
        sender, [sender] { return sender->pending() == 0; }, kEndWaitMs);
}

void PhoneNotices::runStarted(const QString& tab)
{
    // Numbers are shared by all tabs and grow with each start, so two runs never have the same one
    // in m_failureLogged.
    m_runOfTab.insert(tab, ++m_lastRun);
    m_announced.remove(tab);
}

bool PhoneNotices::productWon(const QString& tab, const QString& title, const QString& state, const QString& link)
{
    // Tested before the link is marked, so a win refused here can still be announced later in the
    // run.
    if (G_NOTICE_URL.trimmed().isEmpty() || !RunNotices::isSuccessState(state))
        return false;
    QSet<QString>& announced = m_announced[tab];
    if (announced.contains(link))
        return false;
    // Marked whatever becomes of the request: a notice that fails is not sent again for this link
    // in the same run.
    announced.insert(link);
    PhoneNoticeFields fields;
    fields.title = title.trimmed();
    fields.state = state;
    fields.link = link;
    return send(tab, fields);
}

bool PhoneNotices::siteUnreachable(const QString& tab, const QString& state)
{
    return sendTitled(tab, QStringLiteral("%1：网站无法访问").arg(tab), state);
}

bool PhoneNotices::siteChanged(const QString& tab, const QString& state)
{
    return sendTitled(tab, QStringLiteral("%1：网站可能改版").arg(tab), state);
}

bool PhoneNotices::runEnded(const QString& tab, const QString& state)
{
    // For the tab 枚举抢购 the title reads 枚举抢购已停止, with the reason in the state field.
    return sendTitled(tab, QStringLiteral("%1已停止").arg(tab), state);
}

bool PhoneNotices::scheduledStartFailed(const QString& tab, const QString& why)
{
    return sendTitled(tab, QStringLiteral("%1：每日定时抢购没有开始").arg(tab), why);
}

bool PhoneNotices::timedStartFailed(const QString& tab, const QString& why)
{
    return sendTitled(tab, QStringLiteral("%1：定时抢购没有开始").arg(tab), why);
}

bool PhoneNotices::sendTitled(const QString& tab, const QString& title, const QString& state)
{
    if (G_NOTICE_URL.trimmed().isEmpty())
        return false;
    PhoneNoticeFields fields;
    fields.title = title;
    fields.state = state;
    return send(tab, fields);
}

bool PhoneNotices::send(const QString& tab, PhoneNoticeFields fields)
{
    fields.tab = tab;
    // The site's texts go out as one short line, as the desktop notice shows them.
    fields.title = NoticeText::clean(fields.title);
    // The link is left out of this cleaning and goes to the template as given, which encodes it.
    fields.state = NoticeText::clean(fields.state);
    fields.time = PhoneNoticeTemplate::timeText(Clock::now());
    // Taken now, so a failure that arrives after the tab's next start still counts for the run
    // that sent the notice. A tab with no run started yet gets 0.
    const quint64 run = m_runOfTab.value(tab);
    return m_sender->send(G_NOTICE_URL, G_NOTICE_BODY, fields, [this, run](const PhoneNoticeSender::Outcome& outcome) {
        if (outcome.sent || m_failureLogged.contains(run))
            return;
        // Later failures of this run are dropped silently, so an unreachable service does not fill
        // the log.
        m_failureLogged.insert(run);
        // The address stays out of the log: it may hold the user's token.
        qDebug().noquote() << "phone_notice_failed" << outcome.failure;
    });
}
