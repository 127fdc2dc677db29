/*
 * Turns events of the grab runs into desktop notices. Each event function first checks G_NOTIFY,
 * then words a summary and a body and hands them to tell, which cleans, logs and shows them. The
 * result says whether a channel took the notice, so false can mean switched off, not a success
 * state, or no channel.
 */
#include "run/RunNotices.h"

#include "config/ConfigValues.h"
#include "kit/DesktopNotifier.h"
#include "site/NoticeText.h"

#include <QDebug>

namespace {

// One line in the log and the notice itself; false when nothing could show it.
bool tell(const QString& summaryText, const QString& bodyText)
{
    const QString summary = NoticeText::clean(summaryText);
    const QString body = NoticeText::clean(bodyText);
    // Logged before the attempt, so the event is on record even when no channel can show it; with
    // notices switched off nothing is logged here.
    qDebug().noquote() << "run_notice" << summary << body;
    return DesktopNotifier::instance()->notify(summary, body) != DesktopNotifier::Channel::None;
}

} // namespace

namespace RunNotices {

bool isSuccessState(const QString& productState)
{
    // The match is exact: a state with extra spaces or words does not count as won.
    return productState == QStringLiteral("已抢购") || productState == QStringLiteral("已申请");
}

bool applied(const QString& tab, const QString& title, const QString& productState)
{
    if (G_NOTIFY == 0 || !isSuccessState(productState))
        return false;
    const QString summary = QStringLiteral("%1（%2）").arg(productState, tab);
    // A title of blanks only counts as missing and gets a placeholder, so the notice still has a
    // body.
    const QString body = title.trimmed().isEmpty() ? QStringLiteral("（没有商品名称）") : title.trimmed();
    return tell(summary, body);
}

bool siteUnreachable(const QString& tab, const QString& text)
{
    if (G_NOTIFY == 0)
        return false;
    return tell(QStringLiteral("%1：网站无法访问").arg(tab), text);
}

bool siteChanged(const QString& tab, const QString& text)
{
    if (G_NOTIFY == 0)
        return false;
    return tell(QStringLiteral("%1：网站可能改版").arg(tab), text);
}

bool runEndedByItself(const QString& tab, const QString& reason)
{
    if (G_NOTIFY == 0)
        return false;
    return tell(QStringLiteral("%1已停止").arg(tab), reason);
}

bool scheduledStartFailed(const QString& tab, const QString& why)
{
    if (G_NOTIFY == 0)
        return false;
    return tell(QStringLiteral("%1：每日定时抢购没有开始").arg(tab), why);
}

bool timedStartFailed(const QString& tab, const QString& why)
{
    if (G_NOTIFY == 0)
        return false;
    return tell(QStringLiteral("%1：定时抢购没有开始").arg(tab), why);
}

} // namespace RunNotices
