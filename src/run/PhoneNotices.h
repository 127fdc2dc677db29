#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class PhoneNoticeSender;
struct PhoneNoticeFields;

// The grab runs' phone notices: a request to the address the user set (main/noticeurl) when a
// product is won, once per product and run, and when a run ends. Sending never holds the run; a
// failure is logged once per run, without the address. Nothing happens while no address is set.
class PhoneNotices : public QObject
{
    Q_OBJECT

public:
    static PhoneNotices* instance();

    // A run of this tab begins: its products may be announced again, and its first failure is logged.
    void runStarted(const QString& tab);
    // A won product (state "已抢购" or "已申请"); false when nothing was sent (no address, already
    // announced in this run, or not a won state).
    bool productWon(const QString& tab, const QString& title, const QString& state, const QString& link);
    // The run of this tab has waited long for the site; `state` says since when and why.
    bool siteUnreachable(const QString& tab, const QString& state);
    // The run of this tab holds: the product pages have no apply button any more.
    bool siteChanged(const QString& tab, const QString& state);
    // The run of this tab ended; `state` says how ("已暂停", or why it stopped).
    bool runEnded(const QString& tab, const QString& state);
    // The daily start of this tab could not happen; `why` is the state.
    bool scheduledStartFailed(const QString& tab, const QString& why);
    // The one-shot timed start of this tab could not happen; `why` is the state.
    bool timedStartFailed(const QString& tab, const QString& why);

    // Tests shorten the time limit.
    PhoneNoticeSender* sender() const { return m_sender; }

    // How long the program's end waits for the notices under way (a run's end told as the window
    // closes): long enough for a service that answers, short enough not to hold a closed program.
    // (The program's end waits for them through AppShutdown::finishLastWork.)
    static constexpr int kEndWaitMs = 3000;

private:
    explicit PhoneNotices(QObject* parent = nullptr);
    // A notice of the tab's run with a title and a state and no product, when an address is set.
    bool sendTitled(const QString& tab, const QString& title, const QString& state);
    bool send(const QString& tab, PhoneNoticeFields fields);

    PhoneNoticeSender* m_sender = nullptr;
    quint64 m_lastRun = 0;
    QHash<QString, quint64> m_runOfTab; // each tab's current run
    QHash<QString, QSet<QString>> m_announced; // links won in each tab's current run
    QSet<quint64> m_failureLogged; // runs whose failure is in the log
};
