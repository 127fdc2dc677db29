// The site's clock measured from the demo site's Date headers: offsets either way, a site without
// Date headers, a slow one, a silent one, none at all, and a failed refresh.

#include "run/SiteClock.h"
#include "support/DemoSiteFixture.h"

#include <QSignalSpy>
#include <QTest>

class TestSiteClock : public QObject
{
    Q_OBJECT

private:
    // One site serves all tests, so whatever a test changes on it is put back by init().
    DemoSiteFixture m_site;

    // The spy exists before measure() is called, and its count is checked before waiting, because
    // wait() sees only later signals and would miss one emitted during the call. False means 30
    // seconds passed without a result.
    bool measure(SiteClock& clock)
    {
        QSignalSpy measured(&clock, &SiteClock::measured);
        clock.measure();
        return measured.count() > 0 || measured.wait(30000);
    }

private slots:
    void initTestCase() { QVERIFY(m_site.isRunning()); }

    void init()
    {
        m_site->setClockOffset(0);
        m_site->setDateHeader(true);
        m_site->setDelay(0);
    }

    void offsetFromDateHeaders_data()
    {
        QTest::addColumn<qint64>("offset");
        // The direction word expected in the text: 快 for a site ahead of this machine, 慢 for one
        // behind. The number beside it has no sign, so -1750 reads as 慢 with about 1750.
        QTest::addColumn<QString>("word");
        // A Date header carries whole seconds only. Offsets that are not whole seconds check that
        // the clock finds where the site's second changes, since a single header could not place
        // 3200 ms within 100 ms.
        QTest::newRow("site 3.2 s ahead") << qint64(3200) << QStringLiteral("快");
        QTest::newRow("site 1.75 s behind") << qint64(-1750) << QStringLiteral("慢");
        QTest::newRow("site 0.4 s ahead") << qint64(400) << QStringLiteral("快");
    }

    void offsetFromDateHeaders()
    {
        QFETCH(qint64, offset);
        QFETCH(QString, word);
        m_site->setClockOffset(offset);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        // Before the first measurement the clock must already be usable, with an offset of zero.
        QCOMPARE(clock.source(), SiteClock::Source::Unmeasured);
        QCOMPARE(clock.offsetMs(), qint64(0));
        QVERIFY(measure(clock));
        QCOMPARE(clock.source(), SiteClock::Source::Site);
        QVERIFY(clock.usesSiteTime());
        QVERIFY2(
            qAbs(clock.offsetMs() - offset) <= 100, qPrintable(QStringLiteral("measured %1 ms").arg(clock.offsetMs())));
        QCOMPARE(
            clock.offsetText(), QStringLiteral("网站时间 比本机 %1 %2 毫秒").arg(word).arg(qAbs(clock.offsetMs())));
        // The site's time follows the offset.
        const qint64 difference = clock.siteNowMs() - QDateTime::currentMSecsSinceEpoch();
        // Wider than the 100 ms above because the two clocks are read one after the other.
        QVERIFY(qAbs(difference - offset) <= 150);
        // Converts a moment of the site into this machine's time: with an offset of 3200, 10000000
        // becomes 9996800.
        QCOMPARE(clock.machineMsFor(10000000), 10000000 - clock.offsetMs());
    }

    void machineClockWhenSiteTimeIsUnusable_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("no Date header") << 0 << int(SiteClock::Source::NoDateHeader)
                                        << QStringLiteral("网站回应中没有时间，按本机时间计时");
        QTest::newRow("slow answers") << 1 << int(SiteClock::Source::Slow)
                                      << QStringLiteral("网站回应太慢，按本机时间计时");
        QTest::newRow("silent site") << 2 << int(SiteClock::Source::NoAnswer)
                                     << QStringLiteral("网站没有回应，按本机时间计时");
        QTest::newRow("nothing listening")
            << 3 << int(SiteClock::Source::NoAnswer) << QStringLiteral("网站没有回应，按本机时间计时");
    }

    void machineClockWhenSiteTimeIsUnusable()
    {
        QFETCH(int, situation);
        QFETCH(int, source);
        QFETCH(QString, text);
        // The site is well ahead on purpose: if any of its time were used, the zero offset
        // expected below would not hold.
        m_site->setClockOffset(3200);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        // The delays below are chosen around these limits: 400 lies between 200 and 800 and ends
        // as Slow, while 5000 exceeds both and ends as NoAnswer.
        clock.setLimits(800, 200, 10);
        DemoSite closed;
        switch (situation) {
        case 0:
            m_site->setDateHeader(false);
            break;
        case 1:
            m_site->setDelay(400); // answers within the time limit, but each too slow to place a second
            break;
        case 2:
            m_site->setDelay(5000);
            break;
        case 3: {
            // Starting and stopping a second site yields a real address with a port on which
            // nothing listens any more.
            QVERIFY(closed.start());
            const QUrl url = closed.baseUrl();
            closed.stop();
            clock.setProbeUrl(url);
            break;
        }
        }
        // The measured signal has to come after a failure too, or this would run into its timeout.
        QVERIFY(measure(clock));
        QCOMPARE(int(clock.source()), source);
        QVERIFY(!clock.usesSiteTime());
        QCOMPARE(clock.offsetMs(), qint64(0));
        QCOMPARE(clock.offsetText(), text);
        QVERIFY(qAbs(clock.siteNowMs() - QDateTime::currentMSecsSinceEpoch()) <= 50);
    }

    void failedRefreshKeepsTheMeasuredOffset()
    {
        m_site->setClockOffset(3200);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        QVERIFY(measure(clock));
        const qint64 first = clock.offsetMs();
        QVERIFY(qAbs(first - 3200) <= 100);
        m_site->setDateHeader(false);
        QVERIFY(measure(clock));
        // A fresh clock reports NoDateHeader in this situation; one that has measured before stays
        // on Site.
        QCOMPARE(clock.source(), SiteClock::Source::Site);
        QCOMPARE(clock.offsetMs(), first);
    }

    // A refresh that ends after a single dated answer (the rest too slow) has a window of a whole
    // second: the narrow one measured before stays.
    void wideRefreshKeepsTheNarrowerWindow()
    {
        m_site->setClockOffset(3200);
        SiteClock clock;
        clock.setProbeUrl(m_site->baseUrl());
        QVERIFY(measure(clock));
        const qint64 offset = clock.offsetMs();
        const qint64 uncertainty = clock.uncertaintyMs();
        // The first window must be narrow, or keeping it below would prove nothing.
        QVERIFY2(uncertainty <= 100, qPrintable(QString::number(uncertainty)));
        // These limits stay in force for both refreshes that follow.
        clock.setLimits(3000, 1000, 1);
        QVERIFY(measure(clock));
        QCOMPARE(clock.offsetMs(), offset);
        QCOMPARE(clock.uncertaintyMs(), uncertainty);

        // A site whose clock moved is believed, however wide the new window.
        m_site->setClockOffset(-5000);
        // The site jumps from 3200 to -5000, more than eight seconds, so the old window and the
        // new one cannot both be right.
        QVERIFY(measure(clock));
        // Adding 5000 gives the distance from the true offset: a measured -4600 is 400 off. A
        // window of a whole second cannot place it as closely as the 100 ms asked for elsewhere.
        QVERIFY2(qAbs(clock.offsetMs() + 5000) <= 600, qPrintable(QString::number(clock.offsetMs())));
    }

    void probeAddressAndHttpDates()
    {
        // Scheme, host and port remain; user, password, path, query and fragment are dropped.
        QCOMPARE(SiteClock::probeUrlFromLoginUrl(QStringLiteral("http://user:pw@127.0.0.1:8080/login?x=1#f")),
            QUrl(QStringLiteral("http://127.0.0.1:8080/")));
        QVERIFY(SiteClock::probeUrlFromLoginUrl(QStringLiteral("not a link")).isEmpty());
        // HTTP knows three date forms and all must give this same instant. The second has a
        // two-digit year, and the third names no zone and pads the day with a blank, yet counts as
        // UTC.
        const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
        QCOMPARE(SiteClock::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
        QCOMPARE(SiteClock::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
        QCOMPARE(SiteClock::parseHttpDate("Sun Nov  6 08:49:37 1994"), expected);
        QVERIFY(!SiteClock::parseHttpDate("yesterday").isValid());
        QVERIFY(!SiteClock::parseHttpDate("").isValid());
    }
};

// No widgets are used, so a core application without a display is enough for the event loop and
// the network.
QTEST_GUILESS_MAIN(TestSiteClock)
#include "test_site_clock.moc"
