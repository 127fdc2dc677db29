#include "run/DailySchedule.h"

#include <QDateTime>
#include <QStringList>

namespace {

const char* const kDayNames[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

// A limit read from the file: a negative or unreadable number is no limit.
int limitFrom(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

DailySchedule DailySchedule::fromText(const QString& text)
{
    DailySchedule schedule;
    bool daysGiven = false;
    int days = 0;
    for (const QString& field : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = field.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = field.left(equals).trimmed();
        const QString value = field.mid(equals + 1).trimmed();
        if (name == QLatin1String("on")) {
            schedule.enabled = value == QLatin1String("1");
        } else if (name == QLatin1String("time")) {
            schedule.time = QTime::fromString(value, QStringLiteral("HH:mm:ss"));
        } else if (name == QLatin1String("days")) {
            daysGiven = true;
            for (const QChar c : value) {
                const int day = c.digitValue();
                if (day >= 1 && day <= 7)
                    days |= 1 << (day - 1);
            }
        } else if (name == QLatin1String("minutes")) {
            schedule.stopAfterMinutes = limitFrom(value);
        } else if (name == QLatin1String("passes")) {
            schedule.stopAfterPasses = limitFrom(value);
        } else if (name == QLatin1String("collect")) {
            schedule.collectFirst = value == QLatin1String("1");
        }
    }
    if (daysGiven)
        schedule.days = days;
    // A schedule without a readable time would wait for nothing.
    if (!schedule.time.isValid())
        schedule.enabled = false;
    return schedule;
}

QString DailySchedule::toText() const
{
    QString dayDigits;
    for (int day = 1; day <= 7; ++day) {
        if (appliesOn(day))
            dayDigits += QString::number(day);
    }
    QString text = QStringLiteral("on=%1;time=%2;days=%3;minutes=%4;passes=%5")
                       .arg(enabled ? 1 : 0)
                       .arg(time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString())
                       .arg(dayDigits)
                       .arg(stopAfterMinutes)
                       .arg(stopAfterPasses);
    // Written only when set: the lines of schedules without it stay as they were.
    if (collectFirst)
        text += QStringLiteral(";collect=1");
    return text;
}

qint64 DailySchedule::nextStartAfter(qint64 siteMs) const
{
    if (!canStart())
        return 0;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(siteMs);
    // Eight days: today's time may be past, and the same weekday a week on is the last candidate.
    for (int ahead = 0; ahead <= 7; ++ahead) {
        const QDate day = now.date().addDays(ahead);
        if (!appliesOn(day.dayOfWeek()))
            continue;
        const QDateTime start(day, time);
        // A time a clock change skips on that day is not valid there; the next day is taken.
        if (start.isValid() && start.toMSecsSinceEpoch() > siteMs)
            return start.toMSecsSinceEpoch();
    }
    return 0;
}

QString DailySchedule::nextStartText(qint64 startSiteMs, qint64 siteNowMs)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startSiteMs);
    const QDate today = QDateTime::fromMSecsSinceEpoch(siteNowMs).date();
    const qint64 daysAhead = today.daysTo(start.date());
    QString day;
    if (daysAhead <= 0)
        day = QStringLiteral("今天");
    else if (daysAhead == 1)
        day = QStringLiteral("明天");
    else if (daysAhead == 2)
        day = QStringLiteral("后天");
    else if (daysAhead >= 7 || start.date().dayOfWeek() <= today.dayOfWeek())
        // In the week after this one (Monday first): "周一" on a Monday would read as today.
        day = QStringLiteral("下") + QString::fromUtf8(kDayNames[start.date().dayOfWeek() - 1]);
    else
        day = QString::fromUtf8(kDayNames[start.date().dayOfWeek() - 1]);
    return QStringLiteral("下次抢购：%1 %2（网站时间）").arg(day, start.time().toString(QStringLiteral("HH:mm:ss")));
}

QString DailySchedule::daysText() const
{
    if ((days & kEveryDay) == kEveryDay)
        return QStringLiteral("每天");
    QStringList names;
    for (int day = 1; day <= 7; ++day) {
        if (appliesOn(day))
            names << QString::fromUtf8(kDayNames[day - 1]);
    }
    return names.join(QStringLiteral("、"));
}

bool DailySchedule::operator==(const DailySchedule& other) const
{
    return enabled == other.enabled && time == other.time && days == other.days
        && stopAfterMinutes == other.stopAfterMinutes && stopAfterPasses == other.stopAfterPasses
        && collectFirst == other.collectFirst;
}
