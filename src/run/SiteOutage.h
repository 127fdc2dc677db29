#pragma once

#include "kit/FetchResult.h"
#include "run/GrabRunRules.h"
#include "site/ApplyOutcome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

// A run's watch on the site being reachable at all. Applies that could not reach the site (an error
// status of 500 and up, a refused, reset or timed-out connection) are kept back instead of written:
// until the next apply answers, one of them may be that product's own trouble or the first of an
// outage. The next answer lets them through as ordinary failures; a streak of them is an outage,
// and then they are dropped: the rows keep their states and the run holds (startWaiting), asking
// the site with one plain request at a time until it answers. The hold waits by timers: every call
// returns at once.
class FetchQueue;
class QTimer;

class SiteOutage : public QObject
{
    Q_OBJECT

public:
    // Three applies in a row: one failing page may be that product's own, two in a row can still be
    // chance on a busy minute; three tries that all failed at the site's level are the site.
    static constexpr int kFailuresInARow = 3;
    // The first two minutes of an outage are asked about every second: that is when a product's
    // launch minute usually comes back, and one small request a second is far less than the run's own
    // pace. After that the wait doubles from 2 s up to 30 s.
    static constexpr qint64 kQuickProbesMs = 120000;
    static constexpr int kQuickProbeDelayMs = 1000;
    static constexpr int kSlowProbeFirstMs = 2000;
    static constexpr int kSlowProbeMaxMs = 30000;

    struct HeldOutcome
    {
        GrabRunRow row;
        ApplyOutcome outcome;
        int position = 0;
        int pass = 0;
    };

    explicit SiteOutage(QObject* parent = nullptr);

    // Keeps back an apply that could not reach the site; true when it completes an outage's streak.
    bool holdBack(const HeldOutcome& held);
    // The outcomes kept back, oldest first; none are kept afterwards.
    QList<HeldOutcome> takeHeldBack();
    bool hasHeldBack() const { return !m_held.isEmpty(); }
    // Where pass `pass` goes on after an outage seen during it: its first row of the streak, so
    // no row loses its turn; 0 when the streak began in an earlier pass.
    int resumePosition(int pass) const;

    // The wait before the next probe, `outageMs` into the outage, after a wait of `previousMs`.
    static int probeDelayMs(qint64 outageMs, int previousMs);
    // The status line during the wait.
    static QString waitText(const QString& reason, int secondsLeft);
    // Why a probe's answer still means the site is down; empty when the site answered.
    static QString probeFailure(const FetchResult& probe);

    // Holds until a plain GET of `probeUrl` is answered with anything but a server error: emits
    // started() now, waiting() as the countdown changes, and ended() with siteBack true once a probe
    // is answered. Returns at once.
    void startWaiting(const QString& probeUrl, const QString& reason);
    // Ends the hold here (pause, closing, logout): ended() with siteBack false. Nothing when not waiting.
    void stopWaiting();

    bool isWaiting() const { return m_waiting; }

signals:
    // The run holds: since the first failed apply of the streak, asking at probeUrl.
    void started(const QString& reason, const QDateTime& since, const QString& probeUrl);
    // "网站无法访问（HTTP 503），N 秒后重试"
    void waiting(const QString& text);
    // The outage as it was seen: from its first failed apply until the site answered or the wait was
    // stopped, and the latest reason.
    void ended(const QDateTime& since, const QDateTime& until, const QString& reason, bool siteBack);

private:
    QList<HeldOutcome> m_held;
    int m_streakPass = 0;
    int m_streakPosition = 0;
    QDateTime m_streakSince;

    void tick();
    void probeAnswered(quint64 wait, const FetchResult& probe);
    void end(bool siteBack);
    void show(int secondsLeft);

    FetchQueue* m_probes = nullptr;
    QTimer* m_tick = nullptr;
    bool m_waiting = false;
    quint64 m_wait = 0; // answers of an earlier hold are told apart by this
    bool m_probing = false;
    int m_delayMs = 0;
    QString m_probeUrl;
    QString m_reason;
    QString m_shown;
    QDateTime m_since;
    QElapsedTimer m_outage;
    QElapsedTimer m_sinceProbe;
};
