#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "kit/Clock.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The site's clock as seen from this machine: the offset between the machine's clock and the Date
// header of the site's answers. A Date header has whole seconds only, so one answer places the
// offset in a window of a second (widened by the round trip); further answers are sent so that
// the site's next second begins at the middle of their round trip, which halves the window each
// time. The offset is the middle of the final window.
//
// Without a usable answer (no Date header, too slow, none at all) the machine's clock is used and
// offsetText() says so. A later measurement that fails keeps an offset measured before.
//
// The offset is measured against a clock nobody sets (Clock::steadyMs): a jump of the machine's clock
// after the measurement, or during it, moves the offset by as much, so the site's time stays where
// it was and nothing waiting on it starts early.
class SiteClock : public QObject
{
    Q_OBJECT

public:
    enum class Source {
        Unmeasured, // nothing measured yet: the machine's clock
        Site, // offset measured from the site's answers
        NoDateHeader, // the site answers without a Date header: the machine's clock
        Slow, // every answer took too long to be of use: the machine's clock
        NoAnswer // no answer at all: the machine's clock
    };

    explicit SiteClock(QObject* parent = nullptr);

    // Any page of the site; its Date header is what counts.
    void setProbeUrl(const QUrl& url);
    QUrl probeUrl() const { return m_url; }
    // The site's address taken from the configured login page (scheme, host and port, path "/").
    static QUrl probeUrlFromLoginUrl(const QString& loginUrl);

    // Starts a measurement; measured() follows. A measurement already going goes on.
    void measure();
    bool isMeasuring() const { return m_measuring; }

    Source source() const { return m_source; }
    bool usesSiteTime() const { return m_hasOffset; }
    // Site time minus machine time; 0 while the machine's clock is used.
    qint64 offsetMs() const;
    // Half the width of the window the offset lies in (how far off it can be).
    qint64 uncertaintyMs() const { return m_hasOffset ? m_uncertaintyMs : -1; }

    qint64 siteNowMs() const;
    QDateTime siteNow() const;
    // The site's time at a reading of Clock::steadyMs(), as the clock is now measured.
    qint64 siteMsAtSteady(qint64 steadyMs) const { return siteNowMs() - (Clock::steadyMs() - steadyMs); }
    // The machine time (ms since the epoch) at which the site's clock shows siteMs.
    qint64 machineMsFor(qint64 siteMs) const { return siteMs - offsetMs(); }

    // "网站时间 比本机 快 N 毫秒" / "... 慢 N 毫秒", or why the machine's clock is used.
    QString offsetText() const;

    // Test hooks: the limits of one measurement.
    void setLimits(int answerTimeoutMs, int slowRoundTripMs, int maxAnswers);

    // Reads an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); invalid when it is not one.
    static QDateTime parseHttpDate(const QByteArray& text);

signals:
    void measured();

private:
    void sendProbe();
    void scheduleNextProbe();
    void probeFinished(QNetworkReply* reply, qint64 sentMs);
    void finish();
    static qint64 steadyNowMs();

    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_probeTimer = nullptr;
    QUrl m_url;

    int m_answerTimeoutMs = 3000;
    int m_slowRoundTripMs = 1000;
    int m_maxAnswers = 10;

    bool m_measuring = false;
    int m_answers = 0; // probes sent in this measurement
    int m_dated = 0; // answers with a usable Date header
    int m_undated = 0; // answers without one
    int m_slow = 0; // answers that came too late to be of use
    // On the steady clock: the site's time minus Clock::steadyMs().
    qint64 m_low = 0; // window of this measurement: m_low <= offset < m_high
    qint64 m_high = 0;
    qint64 m_lastRoundTripMs = 0;

    bool m_hasOffset = false;
    qint64 m_offsetMs = 0; // the site's time minus the steady clock
    qint64 m_machineMinusSteadyMs = 0; // as read when the offset was measured
    qint64 m_uncertaintyMs = 0;
    Source m_source = Source::Unmeasured;
};
