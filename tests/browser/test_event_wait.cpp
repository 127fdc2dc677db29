#include "browser/PreciseWake.h"
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestEventWait : public QObject
{
    Q_OBJECT

private slots:
    void sleepNeverEndsEarly_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("one millisecond") << 1;
        QTest::newRow("a few") << 7;
        QTest::newRow("the pause after a click") << 250;
    }

    void sleepNeverEndsEarly()
    {
        QFETCH(int, ms);
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(EventWait::sleep(ms));
            QVERIFY2(clock.nsecsElapsed() >= qint64(ms) * 1000000, qPrintable(QString::number(clock.nsecsElapsed())));
        }
    }

    void wakeRingsOnce_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("now") << 0;
        QTest::newRow("later") << 15;
    }

    void wakeRingsOnce()
    {
        QFETCH(int, ms);
        int rings = 0;
        PreciseWake wake(ms, [&] { ++rings; });
        QTRY_COMPARE_WITH_TIMEOUT(rings, 1, 5000);
        // The check above returns at the first ring, so this extra time lets a second one show up.
        EventWait::sleep(60);
        QCOMPARE(rings, 1);
    }

    void wakeGoneBeforeItsTimeNeverRings()
    {
        int rings = 0;
        auto wake = std::make_unique<PreciseWake>(20, [&] { ++rings; });
        wake.reset();
        EventWait::sleep(80);
        QCOMPARE(rings, 0);
    }

    void waitEndsWhenDoneAndNotBefore()
    {
        QTimer ticker;
        int ticks = 0;
        // Qt runs slots in the order they were connected, so a tick is counted before anything
        // connected later sees it.
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);
        // Every tick wakes the wait; only the third one is done.
        const EventWait::End end = EventWait::until(5000, &ticker, &QTimer::timeout, [&] { return ticks >= 3; });
        QCOMPARE(end, EventWait::End::Done);
        // Exactly 3: a wait ending on the first tick would leave 1, a late one 4 or more.
        QCOMPARE(ticks, 3);
        QCOMPARE(EventWait::until(30, &ticker, &QTimer::timeout, [] { return false; }), EventWait::End::TimedOut);
    }
};

QTEST_GUILESS_MAIN(TestEventWait)
#include "test_event_wait.moc"
