#pragma once

#include "history/ApplyHistoryStore.h"
#include "run/GrabRunEngine.h"
#include "run/SiteOutage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>

class ApplyHistoryRecorder;

// Follows one page's grab runs through the coordinator's hooks: a history record for every apply,
// desktop notices when a product is won or the run ends by itself, and phone notices when a product
// is won or the run ends, one record of each outage the run waited out and one notice of each that
// lasted long, and one record and one notice of each hold for a site without apply buttons. A hold's
// record is written when it begins and completed when it ends. Everything comes from
// the run's outcomes, nothing from the table. Nothing here can stop or slow the run beyond a
// database write.
class GrabRunFollower : public QObject
{
    Q_OBJECT

public:
    // tab: the page's tab text ("枚举抢购", "自定义抢购"), as the history names it.
    GrabRunFollower(GrabRunEngine* run, const QString& tab, QObject* parent);

    ApplyHistoryRecorder* recorder() const { return m_recorder; }

    // Why a run ended, for the panel and the notice; empty for a pause.
    static QString endReasonText(GrabRunEngine::EndReason reason);
    // The run going on is paused by a limit of its own (a daily start's minutes or passes): its end
    // is told as an end by itself, with `why` in place of "已暂停".
    void pausingFor(const QString& why) { m_pauseWhy = why; }

    // Whether the run ended without the user (pause, closing window) or its page ending it.
    static bool endedByItself(GrabRunEngine::EndReason reason);

    // An outage the run waits out this long is told by the desktop and phone notices, once.
    static constexpr int kLongOutageMs = 3 * 60 * 1000;
    void setLongOutageMs(int ms) { m_longOutageMs = ms; }
    // What the history says of an outage, and what its notice says.
    static ApplyRecord outageRecord(
        const QString& site, const QDateTime& since, const QDateTime& until, const QString& reason, int pass);
    static QString outageNoticeText(const QDateTime& since, const QString& reason);
    // The same of a hold for a site without apply buttons. An invalid `until`: the hold goes on.
    static ApplyRecord buttonHoldRecord(const QString& site, const QDateTime& since, const QDateTime& until, int pass);
    static QString buttonHoldNoticeText(const QDateTime& since);
    // The record of an outage as it is written when it begins.
    static ApplyRecord outageStartRecord(const QString& site, const QDateTime& since, const QString& reason, int pass);

signals:
    // A message that must not stop the run (a record that could not be written).
    void notice(const QString& text);
    // A product was won in this run, told once per run and link (before the desktop and phone notices).
    void productWon(const QString& title, const QString& productState, const QString& link);

private:
    void runStarted();
    void runEnded(GrabRunEngine::EndReason reason);
    void applyResult(const ApplyOutcome& outcome);
    void outageStarted(const QString& reason, const QDateTime& since, const QString& probeUrl);
    void outageWaiting();
    void outageEnded(const QDateTime& since, const QDateTime& until, const QString& reason);

    QString m_tab;
    ApplyHistoryRecorder* m_recorder = nullptr;
    QSet<QString> m_wonThisRun; // links of the products told as won in this run
    bool m_running = false;
    QString m_runAccount;
    GrabRunEngine* m_run = nullptr;
    int m_longOutageMs = kLongOutageMs;
    QElapsedTimer m_outageClock; // valid while the run waits for the site
    QDateTime m_outageSince;
    QString m_outageReason;
    QString m_outageSite;
    bool m_outageTold = false;
    SiteOutage::Kind m_outageKind = SiteOutage::Kind::Unreachable;
    quint64 m_outageKey = 0; // the hold's record, to complete at its end
    QString m_pauseWhy;
};
