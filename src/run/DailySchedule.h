#pragma once

#include <QString>
#include <QTime>

// A grab tab's daily start: a time of day on the site's clock, the days of the week it applies
// on, and what ends each run besides the pause button (a run always ends when paused): a number of
// minutes, a number of passes, or both (0: no such limit). A tab whose rows are collected from the
// site's lists may collect them afresh while getting ready. Kept in the configuration file as one
// line of text ("on=1;time=10:00:00;days=1234567;minutes=30;passes=0", then ";collect=1" when set).
struct DailySchedule
{
    static constexpr int kEveryDay = 0x7F; // bit (day - 1) for Qt::Monday (1) .. Qt::Sunday (7)

    bool enabled = false;
    QTime time;
    int days = kEveryDay;
    int stopAfterMinutes = 0;
    int stopAfterPasses = 0;
    bool collectFirst = false;

    // A text that does not read as a schedule gives a disabled one; unknown fields are skipped.
    static DailySchedule fromText(const QString& text);
    QString toText() const;

    bool appliesOn(int dayOfWeek) const { return dayOfWeek >= 1 && dayOfWeek <= 7 && (days >> (dayOfWeek - 1)) & 1; }
    bool canStart() const { return enabled && time.isValid() && (days & kEveryDay) != 0; }

    // The first start strictly after siteMs (ms since the epoch on the site's clock, read as local
    // time); 0 when the schedule can never start.
    qint64 nextStartAfter(qint64 siteMs) const;

    // "下次抢购：明天 10:00:00（网站时间）"; the day is 今天, 明天, 后天, the weekday of this week
    // ("周六") or of the next ("下周一").
    static QString nextStartText(qint64 startSiteMs, qint64 siteNowMs);
    // "每天" or the days as "周一、周三、周五".
    QString daysText() const;

    bool operator==(const DailySchedule& other) const;
    bool operator!=(const DailySchedule& other) const { return !(*this == other); }
};
