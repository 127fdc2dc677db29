// The timed start: time parsing, a countdown that starts on the site's clock, cancelling, a time
// already past today, jumps of the machine's clock before the time and a time slept through.

#include "kit/Clock.h"
#include "run/DueSoon.h"
#include "run/SiteClock.h"
#include "run/TimedStart.h"
#include "support/DemoSiteFixture.h"

#include <QSignalSpy>
#include <QTest>

// Runs the countdown in real time against a demo site whose clock and answer delay the tests set.
// Each countdown test points its own SiteClock at the site, builds a TimedStart on it and calls
// start(), which first picks a day by the machine's clock and then waits for the site's clock to
// be measured. From there the countdown fires, is missed or is cancelled, and signal spies record
// which. The site and the jumps made through Clock outlive a single test, so both are put back
// between tests.
class TestTimedStart : public QObject
{
    Q_OBJECT

private:
    DemoSiteFixture m_site;

private slots:
    // A failure here makes Qt Test leave out every test, so none of them waits for a site that
    // never came up.
    void initTestCase() { QVERIFY(m_site.isRunning()); }

    // Runs before every test and every data row. A failed check returns from its test at once, so
    // an offset or a delay set there may not have been undone by the test itself.
    void init()
    {
        m_site->setClockOffset(0);
        m_site->setDateHeader(true);
        m_site->setDelay(0);
    }

    // Runs after a failed or skipped test too. A jump left in Clock would shift the times of the
    // next SiteClock and TimedStart.
    void cleanup() { Clock::resetForTests(); }

    void parseTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("error");
        // The messages are compared word for word and name three different mistakes: nothing
        // entered, not a time at all, and a time with numbers out of range.
        const QString blank = QStringLiteral("请先输入定时抢购的时间，格式为 时:分:秒，例如 10:00:00");
        const QString form = QStringLiteral("时间格式不对，请按 时:分:秒 输入，例如 10:00:00");
        const QString range = QStringLiteral("时间超出范围：时为0到23，分和秒为0到59");
        QTest::newRow("full") << "10:00:00" << QTime(10, 0, 0) << QString();
        QTest::newRow("short hour, blanks") << " 9:05:07 " << QTime(9, 5, 7) << QString();
        QTest::newRow("full-width colons") << QStringLiteral("20：30：15") << QTime(20, 30, 15) << QString();
        QTest::newRow("no seconds") << "08:30" << QTime(8, 30, 0) << QString();
        QTest::newRow("last second") << "23:59:59" << QTime(23, 59, 59) << QString();
        QTest::newRow("empty") << "" << QTime() << blank;
        QTest::newRow("blanks") << "   " << QTime() << blank;
        QTest::newRow("letters") << "abc" << QTime() << form;
        QTest::newRow("letters inside") << "10:ab:00" << QTime() << form;
        QTest::newRow("four parts") << "10:00:00:00" << QTime() << form;
        // Two parts are a valid form, as in "08:30", so the complaint is about the range and not
        // about the format.
        QTest::newRow("hour 25") << "25:00" << QTime() << range;
        QTest::newRow("minute 60") << "23:60:00" << QTime() << range;
        QTest::newRow("second 60") << "12:00:60" << QTime() << range;
    }

    void parseTime()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QFETCH(QString, error);
        const TimedStart::ParsedTime parsed = TimedStart::parseTime(text);
        // A row with an error text expects ok to be false and the time to be a null QTime, so no
        // half-parsed time is left in the result.
        QCOMPARE(parsed.ok, error.isEmpty());
        QCOMPARE(parsed.time, time);
        QCOMPARE(parsed.error, error);
    }

    void invalidTimeStartsNothing()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QString error;
        QVERIFY(!countdown.start(QStringLiteral("25:00"), &error));
        QCOMPARE(error, QStringLiteral("时间超出范围：时为0到23，分和秒为0到59"));
        QVERIFY(!countdown.isActive());
        // The text is checked before anything is asked of the site: a refused entry must not set
        // off a measurement.
        QVERIFY(!clock.isMeasuring());

        // A bad entry leaves a countdown that is going on as it is.
        const QString later = QDateTime::currentDateTime().addSecs(3600).time().toString(QStringLiteral("HH:mm:ss"));
        // After 23:00 this time wraps past midnight and means tomorrow. That does no harm, since
        // only the target before and after the bad entry is compared.
        QVERIFY(countdown.start(later));
        const qint64 target = countdown.targetSiteMs();
        QVERIFY(!countdown.start(QStringLiteral("abc"), &error));
        QCOMPARE(error, QStringLiteral("时间格式不对，请按 时:分:秒 输入，例如 10:00:00"));
        QVERIFY(countdown.isActive());
        QCOMPARE(countdown.targetSiteMs(), target);
        countdown.cancel();
    }

    // The start comes at the set time of the site's clock (3.2 s ahead of the machine), not the machine's.
    void firesAtTheSiteTime()
    {
        m_site->setClockOffset(3200);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QSignalSpy fired(&countdown, &TimedStart::fired);
        // A few seconds before the start, once, the pages are told to get ready.
        qint64 soonOnSiteClock = 0;
        int soonBeforeFired = 0;
        // Adds 1 when the notice comes before the start and 100 when it comes after, so a sum of
        // exactly 1 proves both the order and that it came once. Two early notices would give 2.
        connect(&countdown, &TimedStart::dueSoon, this, [&] {
            soonOnSiteClock = clock.siteNowMs();
            soonBeforeFired += fired.isEmpty() ? 1 : 100;
        });

        const qint64 siteNow = QDateTime::currentMSecsSinceEpoch() + 3200;
        // Cut down to a whole second because the entered text carries no milliseconds. With
        // siteNow ending in 400 ms the target is 6.6 s ahead; it is always more than 6 s and at
        // most 7 s ahead.
        const qint64 target = (siteNow + 7000) / 1000 * 1000;
        const QString text = QDateTime::fromMSecsSinceEpoch(target).time().toString(QStringLiteral("HH:mm:ss"));
        QVERIFY(countdown.start(text));
        QVERIFY(countdown.isActive());
        QVERIFY(!countdown.isTomorrow());
        QCOMPARE(countdown.targetSiteMs(), target);
        QCOMPARE(countdown.countdownText(), QStringLiteral("正在校对网站时间…"));
        // The start text appears only once the clock is measured. The "0:00:" in the check below
        // then requires less than a minute to be left.
        QTRY_VERIFY_WITH_TIMEOUT(!countdown.isWaitingForClock(), 20000);
        QVERIFY(countdown.countdownText().startsWith(QStringLiteral("将于 %1 开始抢购，还剩 0:00:").arg(text)));

        QVERIFY(fired.wait(30000));
        QCOMPARE(fired.count(), 1);
        QVERIFY(!countdown.isActive());
        QVERIFY(clock.usesSiteTime());
        // Brings the moment of firing onto the site's clock. A start by the machine's own clock
        // would come out 3200 ms late here, far outside the 50 ms allowed on either side.
        const qint64 startedOnSiteClock = countdown.firedAtMachineMs() + 3200;
        QVERIFY2(qAbs(startedOnSiteClock - target) <= 50,
            qPrintable(QStringLiteral("started %1 ms from the set time").arg(startedOnSiteClock - target)));
        QVERIFY(countdown.countdownText().startsWith(QStringLiteral("已于 ")));
        QCOMPARE(soonBeforeFired, 1);
        // Only a notice that comes too early is an error here. It may come later than the lead
        // time if measuring used up part of it, and the count above already proves that it came
        // before the start.
        QVERIFY2(soonOnSiteClock >= target - DueSoon::kLeadMs - clock.uncertaintyMs() - 50,
            qPrintable(QStringLiteral("told %1 ms before the start").arg(target - soonOnSiteClock)));
    }

    // The machine's clock set on or back while the countdown runs: it still starts at the site's
    // second (as the demo site's own clock tells), never before it, and the jump is seen and measured.
    void clockJumpBeforeTheTime_data()
    {
        QTest::addColumn<qint64>("jump");
        QTest::addColumn<qint64>("jumpBeforeMs");
        QTest::newRow("an hour on, 4 s before") << qint64(3600 * 1000) << qint64(4000);
        QTest::newRow("half an hour back, 4 s before") << qint64(-1800 * 1000) << qint64(4000);
        QTest::newRow("an hour on, 18 s before") << qint64(3600 * 1000) << qint64(18000);
    }

    void clockJumpBeforeTheTime()
    {
        QFETCH(qint64, jump);
        QFETCH(qint64, jumpBeforeMs);
        // The site is 2.5 s behind the machine, so a start that went by the machine's clock would
        // come 2.5 s early and fail the check on firedOnSite.
        const qint64 offset = -2500;
        m_site->setClockOffset(offset);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QSignalSpy fired(&countdown, &TimedStart::fired);
        QSignalSpy measured(&clock, &SiteClock::measured);
        qint64 firedOnSite = 0;
        // Reads QDateTime and not Clock, so the jump made below does not get into the time that
        // the start is judged by.
        connect(
            &countdown, &TimedStart::fired, this, [&] { firedOnSite = QDateTime::currentMSecsSinceEpoch() + offset; });
        // Leaves between 11 and 12 s for measuring before the jump. For a jump 4 s before the
        // time, the target is 15 to 16 s ahead; for 18 s it is 29 to 30 s.
        const qint64 target = (QDateTime::currentMSecsSinceEpoch() + offset + jumpBeforeMs + 12000) / 1000 * 1000;
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(target);
        // The target is at most 30 s ahead, so a time in the first minute of the day covers every
        // case in which midnight lies between now and the target.
        if (when.time() < QTime(0, 1))
            QSKIP("too close to midnight");
        QVERIFY(countdown.start(when.time().toString(QStringLiteral("HH:mm:ss"))));
        QTRY_VERIFY_WITH_TIMEOUT(!countdown.isWaitingForClock(), 20000);
        const qint64 jumpAt = target - jumpBeforeMs;
        // Past this point the wait below would be zero or negative, and the jump would come closer
        // to the time than the row says.
        if (QDateTime::currentMSecsSinceEpoch() + offset >= jumpAt)
            QSKIP("the clock was measured too late to jump before the time on this machine");
        // Waits with the event loop running, so the countdown goes on as usual until the jump.
        QTest::qWait(int(jumpAt - (QDateTime::currentMSecsSinceEpoch() + offset)));
        // Taken just before the jump, so that a later measurement can be told from the first one.
        // A measurement still going on when the start comes counts as well.
        const int measures = measured.size();
        Clock::advanceForTests(jump);

        QVERIFY(fired.wait(30000));
        // The bound is on one side only: the start may be early by no more than the clock's own
        // uncertainty, while being late is limited just by the wait above.
        QVERIFY2(firedOnSite >= target - clock.uncertaintyMs(),
            qPrintable(QStringLiteral("started %1 ms early").arg(target - firedOnSite)));
        // One jump must be counted once, however often the countdown looks at the clock
        // afterwards.
        QCOMPARE(countdown.clockJumps(), 1);
        QVERIFY(measured.size() > measures || clock.isMeasuring());
        QCOMPARE(countdown.countdownText(), QStringLiteral("已于 %1 开始抢购").arg(when.time().toString("HH:mm:ss")));
    }

    // The machine slept across the time: the countdown ends without a start and says so.
    void timeSleptThroughIsSaid()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QSignalSpy fired(&countdown, &TimedStart::fired);
        QSignalSpy missed(&countdown, &TimedStart::missed);
        const QDateTime when
            = QDateTime::fromMSecsSinceEpoch((QDateTime::currentMSecsSinceEpoch() + 12000) / 1000 * 1000);
        if (when.time() < QTime(0, 1) || when.time() > QTime(23, 55))
            QSKIP("too close to midnight");
        QVERIFY(countdown.start(when.time().toString(QStringLiteral("HH:mm:ss"))));
        QTRY_VERIFY_WITH_TIMEOUT(!countdown.isWaitingForClock(), 20000);
        const qint64 sleep = 120000;
        // The site's clock goes on while a machine sleeps, so it is moved by the same two minutes.
        // This comes before the sleep, so that a measurement made on waking already sees the later
        // time. The target was at most 12 s ahead and is then at least 108 s past.
        m_site->setClockOffset(sleep);
        Clock::sleepForTests(sleep);
        QVERIFY(missed.wait(30000));
        // The signal carries the reason as its first argument, and the countdown text repeats it
        // after its own opening words.
        QCOMPARE(missed.first().at(0).toString(), QStringLiteral("到点时电脑处于休眠，错过了开始时间"));
        QVERIFY(!countdown.isActive());
        QCOMPARE(countdown.countdownText(), QStringLiteral("定时抢购没有开始：到点时电脑处于休眠，错过了开始时间"));
        // Gives a start that comes after the missed signal time to show up.
        QTest::qWait(1000);
        QCOMPARE(fired.size(), 0);
    }

    void cancelStopsTheCountdown()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QSignalSpy fired(&countdown, &TimedStart::fired);
        QSignalSpy cancelled(&countdown, &TimedStart::cancelled);
        QSignalSpy dueSoon(&countdown, &TimedStart::dueSoon);
        const QString soon = QDateTime::currentDateTime().addSecs(3).time().toString(QStringLiteral("HH:mm:ss"));
        QVERIFY(countdown.start(soon));
        countdown.cancel();
        // Checked without returning to the event loop, so cancel() has to emit the signal before
        // it returns.
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!countdown.isActive());
        QCOMPARE(countdown.countdownText(), QStringLiteral("定时抢购已取消"));
        // Well past the set time, nothing has started.
        QTest::qWait(5000);
        QCOMPARE(fired.count(), 0);
        // The notice to get ready must stop as well, or the pages would prepare for a start that
        // never comes.
        QCOMPARE(dueSoon.count(), 0);
        countdown.cancel(); // a second cancel does nothing
        QCOMPARE(cancelled.count(), 1);
    }

    void pastTimeMeansTomorrow()
    {
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        const QDateTime now = QDateTime::currentDateTime();
        // QTime wraps at midnight: at 00:00:30, a minute earlier is 23:59:30, which is still ahead
        // today and would not mean tomorrow.
        if (now.time() < QTime(0, 2))
            QSKIP("too close to midnight for a time earlier today");
        const QTime earlier = now.time().addSecs(-60);
        QVERIFY(countdown.start(earlier.toString(QStringLiteral("HH:mm:ss"))));
        QVERIFY(countdown.isTomorrow());
        QCOMPARE(countdown.target().date(), now.date().addDays(1));
        // Compared as text, since earlier still has the milliseconds of now and the parsed time
        // has none.
        QCOMPARE(countdown.target().time().toString(QStringLiteral("HH:mm:ss")),
            earlier.toString(QStringLiteral("HH:mm:ss")));
        QVERIFY(countdown.remainingMs() > 23 * 3600 * 1000);
        // Never "已过" while the clock is being measured: the measure may still move the day.
        QCOMPARE(countdown.countdownText(), QStringLiteral("正在校对网站时间…"));
        QTRY_VERIFY_WITH_TIMEOUT(!countdown.isWaitingForClock(), 20000);
        // Just under 24 hours are left, so the hours start with a 2. The rest of the remaining
        // time changes while the test runs and is left out.
        QVERIFY(countdown.countdownText().startsWith(QStringLiteral("今天的 %1 已过，将于明天 %1 开始抢购，还剩 2")
                                                         .arg(earlier.toString(QStringLiteral("HH:mm:ss")))));
        countdown.cancel();
    }

    // A slow site: the time, a second ahead when it was set, passes while the clock is being measured.
    // It was today's when set, so it starts as soon as the clock is known, not tomorrow.
    void timePassedWhileMeasuringStartsAtOnce()
    {
        const QTime machineTime = QTime::currentTime();
        if (machineTime < QTime(0, 5) || machineTime > QTime(23, 55))
            QSKIP("too close to midnight");
        // Set before start(), so that the very first answer is already held back beyond the
        // target.
        m_site->setDelay(1500);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QSignalSpy fired(&countdown, &TimedStart::fired);
        // Gives the next whole second that is at least one second away: from 1000 ms ahead when
        // now ends in 000 up to 1999 ms when it ends in 001.
        const qint64 target = (QDateTime::currentMSecsSinceEpoch() + 1999) / 1000 * 1000;
        const QString text = QDateTime::fromMSecsSinceEpoch(target).time().toString(QStringLiteral("HH:mm:ss"));
        QVERIFY(countdown.start(text));
        QVERIFY(fired.wait(30000));
        m_site->setDelay(0);
        QVERIFY(!countdown.isTomorrow());
        QCOMPARE(countdown.targetSiteMs(), target);
        // Had the clock been known in time, the countdown would have fired on the second and this
        // test would pass without its case having occurred. A start more than a second late proves
        // that the time passed during the measurement.
        QVERIFY2(countdown.firedAtMachineMs() + clock.offsetMs() > target + 1000,
            "the clock was measured before the time: the case shows nothing");
        QVERIFY(countdown.countdownText().startsWith(QStringLiteral("已于 ")));
    }

    // The day is decided on the site's clock once it is measured: a time still ahead on a site two
    // minutes behind is today, a time already past on a site two minutes ahead is tomorrow and does
    // not fire.
    void dayFollowsTheSiteClock_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("tomorrow");
        // With the machine at 12:00:00 the site shows 11:58:00 and the entry is 11:59:00: past for
        // the machine, a minute ahead for the site. In the other row the site shows 12:02:00 and
        // the entry is 12:01:00.
        QTest::newRow("site 2 minutes behind") << qint64(-120000) << false;
        QTest::newRow("site 2 minutes ahead") << qint64(120000) << true;
    }

    void dayFollowsTheSiteClock()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, tomorrow);
        const QTime machineTime = QTime::currentTime();
        if (machineTime < QTime(0, 5) || machineTime > QTime(23, 55))
            QSKIP("too close to midnight");
        m_site->setClockOffset(offset);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        TimedStart countdown(&clock);
        QSignalSpy fired(&countdown, &TimedStart::fired);
        // One minute ahead of the site's clock when it is behind, one minute behind it when it is ahead:
        // on the machine's clock the other way round.
        const qint64 siteNow = QDateTime::currentMSecsSinceEpoch() + offset;
        const QTime time = QDateTime::fromMSecsSinceEpoch(siteNow + (offset < 0 ? 60000 : -60000)).time();
        const QString text = time.toString(QStringLiteral("HH:mm:ss"));
        QVERIFY(countdown.start(text));
        QVERIFY(countdown.isWaitingForClock());
        QTRY_VERIFY_WITH_TIMEOUT(!countdown.isWaitingForClock(), 20000);
        // Without this the day could have been decided on the machine's clock, and the check that
        // follows would not test the site's.
        QVERIFY(clock.usesSiteTime());
        QCOMPARE(countdown.isTomorrow(), tomorrow);
        QVERIFY(countdown.isActive());
        if (tomorrow) {
            QVERIFY(countdown.remainingMs() > 23 * 3600 * 1000);
            QVERIFY(countdown.countdownText().startsWith(QStringLiteral("今天的 %1 已过，将于明天").arg(text)));
        } else {
            // A minute less the time spent measuring, for which at most 20 s are allowed above.
            // The extra second at the top leaves room for the error of the measurement.
            QVERIFY(countdown.remainingMs() > 30000 && countdown.remainingMs() <= 61000);
            QVERIFY(countdown.countdownText().startsWith(QStringLiteral("将于 %1 开始抢购").arg(text)));
        }
        // A time already past on the site would start at once if it were still taken for today's,
        // so a short wait is enough to catch it.
        QTest::qWait(500);
        QCOMPARE(fired.count(), 0);
        countdown.cancel();
    }

    // Part of a second is rounded up: 1 ms still shows 0:00:01, and 0:00:00 appears only when
    // nothing is left. The hours have no leading zero.
    void remainingText()
    {
        QCOMPARE(TimedStart::remainingText(0), QStringLiteral("0:00:00"));
        QCOMPARE(TimedStart::remainingText(1), QStringLiteral("0:00:01"));
        QCOMPARE(TimedStart::remainingText(61000), QStringLiteral("0:01:01"));
        QCOMPARE(TimedStart::remainingText(86399000), QStringLiteral("23:59:59"));
    }
};

QTEST_GUILESS_MAIN(TestTimedStart)
#include "test_timed_start.moc"
