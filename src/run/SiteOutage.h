#pragma once

#include "kit/FetchResult.h"
#include "run/GrabRunRules.h"
#include "site/ApplyOutcome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

// A run's watch on the site itself: reachable at all, and still serving product pages with an apply
// button. Applies that could not reach the site (an error status of 500 and up, a refused, reset,
// cut or timed-out connection) are kept back instead of written: until the next apply answers, one
// of them may be that product's own trouble or the first of an outage. The next answer lets them
// through as the products' own failures. A streak of different products is only a question: one
// plain request for a page of the site that is none of them (check) tells. A whole answer makes
// them the products' own failures after all; anything else is an outage, and then they are
// dropped: the rows keep their states and the run holds (startWaiting), asking the site with one
// plain request at a time until a page comes whole. The same hold waits out a site whose product
// pages have no apply button any more (startButtonWait). Every wait is on timers: every call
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
    // A site without apply buttons is being changed or maintained: that takes minutes, and asking more
    // often than every few seconds would only load its pages for nothing. 5 s at first (a half-done
    // deployment), then doubling up to once a minute.
    static constexpr int kButtonProbeFirstMs = 5000;
    static constexpr int kButtonProbeMaxMs = 60000;

    enum class Kind {
        Unreachable, // the site does not answer, or answers nothing whole
        NoButton // product pages come whole but none has an apply button
    };

    struct HeldOutcome
    {
        GrabRunRow row;
        ApplyOutcome outcome;
        int position = 0;
        int pass = 0;
        QDateTime began; // when its apply began: an outage counts from its first failed apply's start
    };

    explicit SiteOutage(QObject* parent = nullptr);

    // Keeps back an apply that could not reach the site; true when it completes a streak: failures of
    // kFailuresInARow different products, or of every product the pass asks (`products`) when it
    // asks fewer.
    bool holdBack(const HeldOutcome& held, int products);
    // The outcomes kept back, oldest first; none are kept afterwards.
    QList<HeldOutcome> takeHeldBack();
    bool hasHeldBack() const { return !m_held.isEmpty(); }
    QString heldBackLink() const { return m_held.isEmpty() ? QString() : m_held.last().row.link; }
    // Where pass `pass` goes on after an outage seen during it: its first row of the streak, so
    // no row loses its turn; 0 when the streak began in an earlier pass.
    int resumePosition(int pass) const;

    // The wait before the next probe, `outageMs` into the outage, after a wait of `previousMs`.
    static int probeDelayMs(qint64 outageMs, int previousMs);
    // The same for a site without apply buttons.
    static int buttonProbeDelayMs(int previousMs);
    // The status line during the wait.
    static QString waitText(const QString& reason, int secondsLeft);
    static QString buttonWaitText(int secondsLeft);
    // Why a probe's answer still means the site is down; empty when the site answered: a page that
    // came whole, a redirect elsewhere, or an error of the page below 500. Cut bodies, broken
    // connections, redirect loops and junk are no answer.
    static QString probeFailure(const FetchResult& probe);
    // Whether a probe of a product page found the apply button back.
    static bool buttonBack(const FetchResult& probe);

    // Asks `url` once, unless a check or a hold is under way: checked() follows with why the site
    // is down (empty when it answered whole). No apply should start meanwhile (isHolding()).
    void check(const QString& url);
    // Drops the check under way (an apply answered meanwhile): checked() does not come.
    void cancelCheck();
    bool isChecking() const { return m_checking; }

    // Holds until a plain GET of `probeUrl` is answered with anything but a server error: emits
    // started() now, waiting() as the countdown changes, and ended() with siteBack true once a probe
    // is answered. Returns at once.
    void startWaiting(const QString& probeUrl, const QString& reason);
    // Holds until a plain GET of the product page `productUrl` comes whole with an apply button in
    // it; the same signals as an outage's hold, with kind() NoButton and no reason.
    void startButtonWait(const QString& productUrl);
    // Ends the hold here (pause, closing, logout): ended() with siteBack false. Nothing when not waiting.
    void stopWaiting();

    bool isWaiting() const { return m_waiting; }
    // A check or a hold: no apply starts.
    bool isHolding() const { return m_waiting || m_checking; }
    // The kind of the hold under way, or of the last one.
    Kind kind() const { return m_kind; }

signals:
    // The answer of check(): why the site is down, empty when a page of it came whole.
    void checked(const QString& failure);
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

    void begin(Kind kind, const QString& probeUrl, const QString& reason);
    void tick();
    void probeAnswered(quint64 wait, const FetchResult& probe);
    void checkAnswered(quint64 check, const FetchResult& answer);
    void end(bool siteBack);
    void show(int secondsLeft);

    FetchQueue* m_probes = nullptr;
    QTimer* m_tick = nullptr;
    bool m_waiting = false;
    Kind m_kind = Kind::Unreachable;
    bool m_checking = false;
    quint64 m_check = 0; // answers of a dropped check are told apart by this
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
