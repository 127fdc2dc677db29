// The daily start: the schedule's days and its text form, starts on the site's clock day after day
// (the machine's clock moved on by a day in between), the site's clock measured again after a jump
// of the machine's clock, a changed schedule, the day of a schedule set before the site's clock is
// measured, a start that cannot happen, a refused start made ready again before its time, jumps of
// the machine's clock in the last seconds and a start the machine slept through.

#include "kit/Clock.h"
#include "run/DailySchedule.h"
#include "run/DueSoon.h"
#include "run/ScheduledStart.h"
#include "run/SiteClock.h"
#include "support/DemoSiteFixture.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 kDayMs = 24 * 3600 * 1000;

qint64 at(const QDate& day, const QTime& time)
{
    return QDateTime(day, time).toMSecsSinceEpoch();
}

DailySchedule everyDayAt(const QTime& time)
{
    DailySchedule schedule;
    schedule.enabled = true;
    schedule.time = time;
    return schedule;
}

} // namespace

class TestScheduledStart : public QObject
{
    Q_OBJECT

private:
    DemoSiteFixture m_site;

    // A whole second `ahead` ms from now on the site's clock (offset from the machine's), or an
    // invalid time when that is too close to the site's midnight for a test of one day.
    static QDateTime siteSecondAhead(qint64 offset, qint64 ahead)
    {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch((Clock::nowMs() + offset + ahead) / 1000 * 1000);
        if (when.time() < QTime(0, 5) || when.time() > QTime(23, 55))
            return QDateTime();
        return when;
    }

private slots:
    void initTestCase() { QVERIFY(m_site.isRunning()); }

    void init()
    {
        m_site->setClockOffset(0);
        m_site->setDateHeader(true);
    }

    void cleanup() { Clock::resetForTests(); }

    void nextStart_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("next");
        // 2026-12-14 is a Monday.
        const QDate monday(2026, 12, 14);
        QTest::newRow("later today") << "on=1;time=10:00:00" << at(monday, QTime(9, 59, 59, 999))
                                     << at(monday, QTime(10, 0));
        QTest::newRow("at the second: tomorrow")
            << "on=1;time=10:00:00" << at(monday, QTime(10, 0)) << at(monday.addDays(1), QTime(10, 0));
        QTest::newRow("past today") << "on=1;time=08:30:00;days=1234567" << at(monday, QTime(12, 0))
                                    << at(monday.addDays(1), QTime(8, 30));
        QTest::newRow("weekdays, Friday evening")
            << "on=1;time=10:00:00;days=12345" << at(monday.addDays(4), QTime(18, 0))
            << at(monday.addDays(7), QTime(10, 0));
        QTest::newRow("Sunday only, from Sunday after the time")
            << "on=1;time=10:00:00;days=7" << at(monday.addDays(6), QTime(11, 0))
            << at(monday.addDays(13), QTime(10, 0));
        QTest::newRow("no day") << "on=1;time=10:00:00;days=" << at(monday, QTime(9, 0)) << qint64(0);
        QTest::newRow("off") << "on=0;time=10:00:00" << at(monday, QTime(9, 0)) << qint64(0);
        QTest::newRow("no time") << "on=1;days=1234567" << at(monday, QTime(9, 0)) << qint64(0);
    }

    void nextStart()
    {
        QFETCH(QString, schedule);
        QFETCH(qint64, now);
        QFETCH(qint64, next);
        QCOMPARE(DailySchedule::fromText(schedule).nextStartAfter(now), next);
    }

    void textForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("days");
        QTest::newRow("every day by default") << "on=1;time=10:00:00"
                                              << "on=1;time=10:00:00;days=1234567;minutes=0;passes=0"
                                              << "每天";
        QTest::newRow("limits, blanks, order") << " passes=3 ; minutes=30;days=531;time=07:05:09;on=1"
                                               << "on=1;time=07:05:09;days=135;minutes=30;passes=3"
                                               << "周一、周三、周五";
        QTest::newRow("fresh collection first") << "on=1;time=10:00:00;collect=1;passes=2"
                                                << "on=1;time=10:00:00;days=1234567;minutes=0;passes=2;collect=1"
                                                << "每天";
        QTest::newRow("bad numbers are no limits") << "on=1;time=10:00:00;minutes=-5;passes=x;days=9"
                                                   << "on=1;time=10:00:00;days=;minutes=0;passes=0"
                                                   << "";
        QTest::newRow("unreadable time switches it off") << "on=1;time=25:00:00"
                                                         << "on=0;time=;days=1234567;minutes=0;passes=0"
                                                         << "每天";
        QTest::newRow("not a schedule") << "garbage"
                                        << "on=0;time=;days=1234567;minutes=0;passes=0"
                                        << "每天";
    }

    void textForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QString, days);
        const DailySchedule schedule = DailySchedule::fromText(text);
        QCOMPARE(schedule.toText(), written);
        QCOMPARE(schedule.daysText(), days);
        QVERIFY(DailySchedule::fromText(written) == schedule);
    }

    void nextStartText_data()
    {
        QTest::addColumn<int>("from"); // days after Monday 2026-12-14
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << 0 << 0 << QStringLiteral("下次抢购：今天 10:00:00（网站时间）");
        QTest::newRow("tomorrow") << 0 << 1 << QStringLiteral("下次抢购：明天 10:00:00（网站时间）");
        QTest::newRow("the day after") << 0 << 2 << QStringLiteral("下次抢购：后天 10:00:00（网站时间）");
        QTest::newRow("Saturday from Monday") << 0 << 5 << QStringLiteral("下次抢购：周六 10:00:00（网站时间）");
        QTest::newRow("Sunday from Monday") << 0 << 6 << QStringLiteral("下次抢购：周日 10:00:00（网站时间）");
        QTest::newRow("a week ahead, Monday") << 0 << 7 << QStringLiteral("下次抢购：下周一 10:00:00（网站时间）");
        QTest::newRow("a week ahead, Sunday") << 6 << 7 << QStringLiteral("下次抢购：下周日 10:00:00（网站时间）");
        QTest::newRow("Tuesday from Friday") << 4 << 4 << QStringLiteral("下次抢购：下周二 10:00:00（网站时间）");
        QTest::newRow("Friday from Tuesday") << 1 << 3 << QStringLiteral("下次抢购：周五 10:00:00（网站时间）");
    }

    void nextStartText()
    {
        QFETCH(int, from);
        QFETCH(int, daysAhead);
        QFETCH(QString, text);
        const QDate today = QDate(2026, 12, 14).addDays(from);
        QCOMPARE(
            DailySchedule::nextStartText(at(today.addDays(daysAhead), QTime(10, 0)), at(today, QTime(8, 0))), text);
    }

    // A schedule of Mondays set on a Monday after its time: the bar's text names next week's Monday.
    // The site gives no time here, so the machine's clock (moved to a Monday noon) is the site's.
    void weekAheadText()
    {
        const QDate today = QDate::currentDate();
        const QDate monday = today.addDays(8 - today.dayOfWeek());
        Clock::advanceForTests(at(monday, QTime(12, 0)) - QDateTime::currentMSecsSinceEpoch());
        SiteClock clock;
        ScheduledStart start(&clock);
        QSignalSpy measured(&clock, &SiteClock::measured);
        DailySchedule schedule = everyDayAt(QTime(10, 0));
        schedule.days = 1;
        start.setSchedule(schedule);
        QTRY_VERIFY_WITH_TIMEOUT(measured.size() >= 1, 10000);
        QCOMPARE(start.nextStartSiteMs(), at(monday.addDays(7), QTime(10, 0)));
        QCOMPARE(start.nextStartText(), QStringLiteral("下次抢购：下周一 10:00:00（网站时间）"));
    }

    // Two days of the schedule on a site two minutes ahead of or behind the machine: each start
    // comes at the site's second, after the ready check, never before it. Between the two the
    // machine's clock (and the site's) moves on by most of a day, as after a night.
    void startsEachDayOnTheSiteClock_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("site 2 minutes ahead") << qint64(120000);
        QTest::newRow("site 2 minutes behind") << qint64(-120000);
    }

    void startsEachDayOnTheSiteClock()
    {
        QFETCH(qint64, offset);
        m_site->setClockOffset(offset);
        // Far enough ahead for two measures of the site's clock on a busy machine.
        const QDateTime first = siteSecondAhead(offset, 20000);
        if (!first.isValid())
            QSKIP("too close to midnight on the site's clock");
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        start.setTimings(3 * 60 * 1000, 200);
        QList<qint64> readyAt; // site time of each ready check
        start.setReadyCheck([&](const ScheduledStart::ReadyAnswer& answer) {
            readyAt << clock.siteNowMs();
            answer(QString());
        });
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QList<qint64> firedOnSiteClock;
        connect(&start, &ScheduledStart::fired, this,
            [&] { firedOnSiteClock << start.firedAtMachineMs() + clock.offsetMs(); });
        // The pages get ready a few seconds before each start, once, after its ready check.
        QStringList order;
        QList<qint64> soonOnSiteClock;
        connect(&start, &ScheduledStart::dueSoon, this, [&] {
            order << QStringLiteral("soon after %1 checks").arg(readyAt.size());
            soonOnSiteClock << clock.siteNowMs();
        });
        connect(&start, &ScheduledStart::fired, this, [&] { order << QStringLiteral("fired"); });

        start.setSchedule(everyDayAt(first.time()));
        QVERIFY(start.isActive());
        QVERIFY(fired.wait(60000));
        QCOMPARE(fired.takeFirst().at(0).toLongLong(), first.toMSecsSinceEpoch());
        QVERIFY(qAbs(clock.offsetMs() - offset) <= 100);
        QCOMPARE(readyAt.size(), 1);
        QVERIFY(readyAt.first() < first.toMSecsSinceEpoch());
        QCOMPARE(order, (QStringList {"soon after 1 checks", "fired"}));
        QVERIFY2(soonOnSiteClock.first() >= first.toMSecsSinceEpoch() - DueSoon::kLeadMs - clock.uncertaintyMs() - 50,
            qPrintable(QStringLiteral("told %1 ms before").arg(first.toMSecsSinceEpoch() - soonOnSiteClock.first())));
        // Never before the site's second (within what the measure can tell).
        QVERIFY2(firedOnSiteClock.first() >= first.toMSecsSinceEpoch() - clock.uncertaintyMs(),
            qPrintable(
                QStringLiteral("started %1 ms early").arg(first.toMSecsSinceEpoch() - firedOnSiteClock.first())));
        const qint64 second = first.addDays(1).toMSecsSinceEpoch();
        QCOMPARE(start.nextStartSiteMs(), second);
        QCOMPARE(
            start.nextStartText(), QStringLiteral("下次抢购：明天 %1（网站时间）").arg(first.toString("HH:mm:ss")));

        // A night later: twenty seconds before the second start on both clocks.
        const qint64 step = second - 20000 - clock.siteNowMs();
        Clock::advanceForTests(step);
        m_site->setClockOffset(offset + step);
        QVERIFY(fired.wait(60000));
        QCOMPARE(fired.takeFirst().at(0).toLongLong(), second);
        QCOMPARE(readyAt.size(), 2);
        QVERIFY(firedOnSiteClock.last() >= second - clock.uncertaintyMs());
        QCOMPARE(order, (QStringList {"soon after 1 checks", "fired", "soon after 2 checks", "fired"}));
        QVERIFY(qAbs(clock.offsetMs() - offset) <= 100);
        QCOMPARE(start.nextStartSiteMs(), first.addDays(2).toMSecsSinceEpoch());
        QCOMPARE(fired.size(), 0);
    }

    // The machine's clock set an hour on or back while a start is far off: the site's clock is
    // measured again and the start stays at the same time of the site.
    void clockJumpMeasuresAgain_data()
    {
        QTest::addColumn<qint64>("jump");
        QTest::newRow("an hour on") << qint64(3600 * 1000);
        QTest::newRow("an hour back") << qint64(-3600 * 1000);
    }

    void clockJumpMeasuresAgain()
    {
        QFETCH(qint64, jump);
        m_site->setClockOffset(120000);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        start.setTimings(3 * 60 * 1000, 200);
        QSignalSpy measured(&clock, &SiteClock::measured);
        QSignalSpy fired(&start, &ScheduledStart::fired);
        const QTime time = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + 120000).time().addSecs(3 * 3600);
        start.setSchedule(everyDayAt(QTime(time.hour(), time.minute(), time.second())));
        // Until the first measure the text says so, not a day that may be wrong.
        QCOMPARE(start.nextStartText(), QStringLiteral("正在校对网站时间…"));
        QVERIFY(measured.wait(30000));
        QVERIFY(start.nextStartText().startsWith(QStringLiteral("下次抢购：")));
        const qint64 next = start.nextStartSiteMs();
        QCOMPARE(start.clockJumps(), 0);

        Clock::advanceForTests(jump);
        QTRY_COMPARE_WITH_TIMEOUT(measured.size(), 2, 30000);
        QCOMPARE(start.clockJumps(), 1);
        QVERIFY2(qAbs(clock.offsetMs() - (120000 - jump)) <= 100, qPrintable(QString::number(clock.offsetMs())));
        QCOMPARE(start.nextStartSiteMs(), next);
        QVERIFY(start.nextStartText().startsWith(QStringLiteral("下次抢购：")));
        // No more jumps: no more measures.
        QTest::qWait(1000);
        QCOMPARE(measured.size(), 2);
        QCOMPARE(fired.size(), 0);
    }

    // The machine's clock set on or back in the last seconds before a start that is ready: the
    // start still comes at the site's second (as the demo site's own clock tells), never before it.
    // A small jump is followed without a measure, a large one is measured again as well.
    void clockJumpInTheLastSeconds_data()
    {
        QTest::addColumn<qint64>("jump");
        QTest::addColumn<bool>("measuredAgain");
        QTest::newRow("an hour on") << qint64(3600 * 1000) << true;
        QTest::newRow("half an hour back") << qint64(-1800 * 1000) << true;
        QTest::newRow("3 s on") << qint64(3000) << true;
        QTest::newRow("1.5 s on") << qint64(1500) << false;
    }

    void clockJumpInTheLastSeconds()
    {
        QFETCH(qint64, jump);
        QFETCH(bool, measuredAgain);
        const qint64 offset = 120000;
        m_site->setClockOffset(offset);
        // Far enough ahead for two measures of the site's clock on a busy machine.
        const QDateTime first = siteSecondAhead(offset, 20000);
        if (!first.isValid())
            QSKIP("too close to midnight on the site's clock");
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        start.setTimings(3 * 60 * 1000, 200);
        // The site's own time, not what the clock under test believes.
        qint64 firedOnSite = 0;
        connect(
            &start, &ScheduledStart::fired, this, [&] { firedOnSite = QDateTime::currentMSecsSinceEpoch() + offset; });
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QSignalSpy cannot(&start, &ScheduledStart::cannotStart);
        QSignalSpy measured(&clock, &SiteClock::measured);
        start.setSchedule(everyDayAt(first.time()));
        QTRY_VERIFY_WITH_TIMEOUT(start.isReady(), 30000);
        const int measures = measured.size();
        const qint64 jumpAt = first.toMSecsSinceEpoch() - 4000;
        if (QDateTime::currentMSecsSinceEpoch() + offset >= jumpAt)
            QSKIP("the start got ready too late to jump 4 s before it on this machine");
        QTest::qWait(int(jumpAt - (QDateTime::currentMSecsSinceEpoch() + offset)));
        Clock::advanceForTests(jump);

        QVERIFY2(fired.wait(30000), qPrintable(QString::number(cannot.size())));
        QCOMPARE(fired.first().at(0).toLongLong(), first.toMSecsSinceEpoch());
        QVERIFY2(firedOnSite >= first.toMSecsSinceEpoch() - clock.uncertaintyMs(),
            qPrintable(QStringLiteral("started %1 ms early").arg(first.toMSecsSinceEpoch() - firedOnSite)));
        QCOMPARE(cannot.size(), 0);
        QCOMPARE(start.clockJumps(), measuredAgain ? 1 : 0);
        if (measuredAgain)
            QTRY_VERIFY_WITH_TIMEOUT(measured.size() > measures, 30000);
        // The next start is tomorrow's at the same second of the site.
        QCOMPARE(start.nextStartSiteMs(), first.addDays(1).toMSecsSinceEpoch());
    }

    // The machine slept across a start that was ready: it is not made late but said, and the next
    // day's is planned.
    void startSleptThroughIsSaid()
    {
        const QDateTime first = siteSecondAhead(0, 20000);
        if (!first.isValid())
            QSKIP("too close to midnight");
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        start.setTimings(3 * 60 * 1000, 200);
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QSignalSpy cannot(&start, &ScheduledStart::cannotStart);
        start.setSchedule(everyDayAt(first.time()));
        QTRY_VERIFY_WITH_TIMEOUT(start.isReady(), 30000);
        // Two minutes of sleep: both of the machine's clocks and the site's move on.
        const qint64 sleep = 120000;
        m_site->setClockOffset(sleep);
        Clock::sleepForTests(sleep);
        QVERIFY(cannot.wait(30000));
        QCOMPARE(cannot.first().at(0).toLongLong(), first.toMSecsSinceEpoch());
        QCOMPARE(cannot.first().at(1).toString(), QStringLiteral("到点时电脑处于休眠，错过了开始时间"));
        QCOMPARE(fired.size(), 0);
        QCOMPARE(start.nextStartSiteMs(), first.addDays(1).toMSecsSinceEpoch());
    }

    // A refused ready check gives the day up only at its time: a recheck that passes before it (a
    // login by hand, rows collected) makes the start ready again and it comes at its second; without
    // one, or with one that is refused again, the start is said at its time, not before.
    void refusedDayGivenUpOnlyAtItsTime_data()
    {
        QTest::addColumn<QStringList>("answers"); // the first check's answer, then each recheck's
        QTest::addColumn<bool>("starts");
        QTest::newRow("login before the time") << QStringList {"登录已失效", ""} << true;
        QTest::newRow("rows after a second refusal") << QStringList {"表中没有商品", "表中没有商品", ""} << true;
        QTest::newRow("no recheck") << QStringList {"表中没有商品"} << false;
        QTest::newRow("refused again") << QStringList {"登录已失效", "表中没有商品"} << false;
    }

    void refusedDayGivenUpOnlyAtItsTime()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, starts);
        const QDateTime first = siteSecondAhead(0, 20000);
        if (!first.isValid())
            QSKIP("too close to midnight");
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        int asked = 0;
        start.setReadyCheck([&](const ScheduledStart::ReadyAnswer& answer) {
            const QString why = answers.value(asked++);
            answer(why);
        });
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QSignalSpy cannot(&start, &ScheduledStart::cannotStart);
        QSignalSpy notReady(&start, &ScheduledStart::notReady);
        QSignalSpy readyAgain(&start, &ScheduledStart::readyAgain);
        start.setSchedule(everyDayAt(first.time()));
        QTRY_COMPARE_WITH_TIMEOUT(notReady.size(), 1, 30000);
        QCOMPARE(notReady.first().at(1).toString(), answers.first());
        QCOMPARE(start.refusedWhy(), answers.first());
        QCOMPARE(cannot.size(), 0);
        // Nothing else asks: the refusal stands without a recheck.
        QCOMPARE(start.nextStartSiteMs(), first.toMSecsSinceEpoch());
        for (int recheck = 1; recheck < answers.size(); ++recheck)
            start.recheck();
        QCOMPARE(asked, answers.size());

        if (starts) {
            QCOMPARE(readyAgain.size(), 1);
            QVERIFY(start.isReady());
            QVERIFY(fired.wait(30000));
            QCOMPARE(fired.first().at(0).toLongLong(), first.toMSecsSinceEpoch());
            QVERIFY(start.firedAtMachineMs() + clock.offsetMs() >= first.toMSecsSinceEpoch() - clock.uncertaintyMs());
            QCOMPARE(cannot.size(), 0);
        } else {
            QVERIFY(cannot.wait(30000));
            // Given up at the time, not when refused.
            QVERIFY(clock.siteNowMs() >= first.toMSecsSinceEpoch() - clock.uncertaintyMs());
            QCOMPARE(cannot.first().at(1).toString(), answers.last());
            QCOMPARE(fired.size(), 0);
            QCOMPARE(start.nextStartSiteMs(), first.addDays(1).toMSecsSinceEpoch());
            // Past the time a recheck asks nothing for the day given up.
            start.recheck();
            QCOMPARE(asked, answers.size());
        }
    }

    // The start the program's run before had planned: one that passed while the program was not
    // running is said once the site's clock is measured, and the schedule goes on with its next
    // start; one still ahead is simply the next start.
    void earlierDueMissedWhileStopped_data()
    {
        QTest::addColumn<qint64>("dueAhead");
        QTest::addColumn<bool>("said");
        QTest::newRow("passed an hour ago") << qint64(-3600 * 1000) << true;
        QTest::newRow("a day ago") << qint64(-24 * 3600 * 1000) << true;
        QTest::newRow("still ahead") << qint64(3600 * 1000) << false;
    }

    void earlierDueMissedWhileStopped()
    {
        QFETCH(qint64, dueAhead);
        QFETCH(bool, said);
        const QDateTime later = siteSecondAhead(0, 3600 * 1000);
        if (!later.isValid())
            QSKIP("too close to midnight");
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        QSignalSpy cannot(&start, &ScheduledStart::cannotStart);
        QSignalSpy measured(&clock, &SiteClock::measured);
        const qint64 due = (QDateTime::currentMSecsSinceEpoch() + dueAhead) / 1000 * 1000;
        start.setEarlierDue(due);
        start.setSchedule(everyDayAt(later.time()));
        QVERIFY(measured.wait(30000));
        if (said) {
            QCOMPARE(cannot.size(), 1);
            QCOMPARE(cannot.first().at(0).toLongLong(), due);
            QCOMPARE(cannot.first().at(1).toString(), QStringLiteral("到点时程序没有运行，错过了开始时间"));
        } else {
            QCOMPARE(cannot.size(), 0);
        }
        QCOMPARE(start.nextStartSiteMs(), later.toMSecsSinceEpoch());
        QVERIFY(start.isActive());
    }

    // A schedule changed while a start waits replaces it at once; switched off it starts nothing.
    void changedScheduleTakesEffectAtOnce()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        QSignalSpy fired(&start, &ScheduledStart::fired);
        const QDateTime later = siteSecondAhead(0, 3600 * 1000);
        if (!later.isValid())
            QSKIP("too close to midnight");
        start.setSchedule(everyDayAt(later.time()));
        QTRY_VERIFY_WITH_TIMEOUT(clock.source() == SiteClock::Source::Site, 30000);
        // Chosen once the clock is measured: a slow first measure must not leave it behind.
        const QDateTime soon = siteSecondAhead(0, 4000);
        if (!soon.isValid())
            QSKIP("too close to midnight");
        start.setSchedule(everyDayAt(soon.time()));
        QCOMPARE(start.nextStartSiteMs(), soon.toMSecsSinceEpoch());
        QVERIFY(fired.wait(30000));
        QCOMPARE(fired.takeFirst().at(0).toLongLong(), soon.toMSecsSinceEpoch());

        const QDateTime again = siteSecondAhead(0, 3000);
        if (!again.isValid())
            QSKIP("too close to midnight");
        start.setSchedule(everyDayAt(again.time()));
        DailySchedule off = everyDayAt(again.time());
        off.enabled = false;
        start.setSchedule(off);
        QVERIFY(!start.isActive());
        QCOMPARE(start.nextStartText(), QString());
        QTest::qWait(int(again.toMSecsSinceEpoch() - clock.siteNowMs()) + 1500);
        QCOMPARE(fired.size(), 0);
    }

    // The day of a schedule set before the site's clock is measured is the site's day at the moment
    // it was set: a time that passes while the clock is measured (a slow site) starts at once, a time
    // already past on a site ahead of the machine is tomorrow's.
    void dayDecidedWhenSet_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("siteDelayMs");
        QTest::addColumn<qint64>("machineAheadMs");
        QTest::addColumn<bool>("startsNow");
        QTest::newRow("passes while a slow site is measured") << qint64(0) << 1500 << qint64(1000) << true;
        QTest::newRow("already past on a site 2 minutes ahead") << qint64(120000) << 0 << qint64(5000) << false;
    }

    void dayDecidedWhenSet()
    {
        QFETCH(qint64, offset);
        QFETCH(int, siteDelayMs);
        QFETCH(qint64, machineAheadMs);
        QFETCH(bool, startsNow);
        const QDateTime machineWhen = siteSecondAhead(0, machineAheadMs + 1000);
        if (!machineWhen.isValid() || !siteSecondAhead(offset, 0).isValid())
            QSKIP("too close to midnight");
        m_site->setClockOffset(offset);
        m_site->setDelay(siteDelayMs);
        const auto undelay = qScopeGuard([this] { m_site->setDelay(0); });
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QSignalSpy measured(&clock, &SiteClock::measured);
        start.setSchedule(everyDayAt(machineWhen.time()));
        const QDateTime siteToday = QDateTime::fromMSecsSinceEpoch(machineWhen.toMSecsSinceEpoch() + offset);
        const qint64 today = QDateTime(siteToday.date(), machineWhen.time()).toMSecsSinceEpoch();
        if (startsNow) {
            QVERIFY(fired.wait(30000));
            QCOMPARE(fired.first().at(0).toLongLong(), today);
            QVERIFY2(start.firedAtMachineMs() + clock.offsetMs() > today,
                "the clock was measured before the time: the case shows nothing");
        } else {
            QVERIFY(measured.wait(30000));
            QTest::qWait(int(machineWhen.toMSecsSinceEpoch() - Clock::nowMs()) + 1500);
            QCOMPARE(fired.size(), 0);
        }
        QCOMPARE(start.nextStartSiteMs(), today + kDayMs);
    }

    // The ready check answers later (it waits for a login): the start is ready only once it has
    // answered; an answer given after the schedule changed counts for nothing, and so does a second one.
    void readyCheckMayAnswerLater()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        const QDateTime first = siteSecondAhead(0, 10000);
        const QDateTime second = siteSecondAhead(0, 16000);
        if (!first.isValid() || !second.isValid())
            QSKIP("too close to midnight");
        QList<ScheduledStart::ReadyAnswer> asked;
        start.setReadyCheck([&](const ScheduledStart::ReadyAnswer& answer) { asked << answer; });
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QSignalSpy cannot(&start, &ScheduledStart::cannotStart);
        start.setSchedule(everyDayAt(first.time()));
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
        QVERIFY(start.isPreparing());
        QVERIFY(!start.isReady());

        start.setSchedule(everyDayAt(second.time()));
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 30000);
        asked.first()(QStringLiteral("表中没有商品"));
        QVERIFY(!start.isReady());
        QCOMPARE(cannot.size(), 0);

        QTest::qWait(300);
        asked.last()(QString());
        asked.last()(QStringLiteral("表中没有商品"));
        QVERIFY(start.isReady());
        QVERIFY(fired.wait(30000));
        QCOMPARE(fired.first().at(0).toLongLong(), second.toMSecsSinceEpoch());
        QCOMPARE(cannot.size(), 0);
        QCOMPARE(asked.size(), 2);
    }

    // The ready check says why the start cannot happen: that is told, nothing starts, and the next
    // start is the next day's.
    void startThatCannotHappen()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        ScheduledStart start(&clock);
        const QDateTime soon = siteSecondAhead(0, 3000);
        if (!soon.isValid())
            QSKIP("too close to midnight");
        start.setReadyCheck([](const ScheduledStart::ReadyAnswer& answer) { answer(QStringLiteral("表中没有商品")); });
        QSignalSpy fired(&start, &ScheduledStart::fired);
        QSignalSpy cannot(&start, &ScheduledStart::cannotStart);
        QSignalSpy dueSoon(&start, &ScheduledStart::dueSoon);
        start.setSchedule(everyDayAt(soon.time()));
        QVERIFY(cannot.wait(30000));
        QCOMPARE(cannot.first().at(0).toLongLong(), soon.toMSecsSinceEpoch());
        QCOMPARE(cannot.first().at(1).toString(), QStringLiteral("表中没有商品"));
        QCOMPARE(start.nextStartSiteMs(), soon.addDays(1).toMSecsSinceEpoch());
        QTest::qWait(int(soon.toMSecsSinceEpoch() - clock.siteNowMs()) + 1500);
        QCOMPARE(fired.size(), 0);
        QCOMPARE(cannot.size(), 1);
        QCOMPARE(dueSoon.size(), 0); // nothing is made ready for a start that does not come
    }
};

QTEST_GUILESS_MAIN(TestScheduledStart)
#include "test_scheduled_start.moc"
