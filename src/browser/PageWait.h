#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class BrowserControl;
class PreciseWake;

// Waits for the newest page of a browser to be complete, in rounds of 250 ms from the first reading
// (at most 70 of them, about 17.5 s), each round ending early when the page's load events say it is
// complete. Writes "waitfinish_second_xx" with each round's number and "quit_wait" when it gives up,
// as every load of the driver does. A page complete at the first reading costs no round.
class PageWait : public QObject
{
    Q_OBJECT

public:
    // Confirmed: the document itself confirmed complete. ReportedIsEnough: its report of its load
    // event is enough (the next script call on it confirms it).
    enum class Ready { Confirmed, ReportedIsEnough };

    static constexpr int kRoundMs = 250;
    static constexpr int kMaxRounds = 70;

    PageWait(BrowserControl* browser, QObject* parent);
    ~PageWait() override;

    // finished() follows, never inside this call. A wait under way is replaced.
    void start(Ready ready = Ready::Confirmed);
    // Ends a wait under way without finished(); it writes "quit_wait".
    void cancel();
    bool isWaiting() const { return m_waiting; }

signals:
    void finished(bool complete);

private:
    void firstReading();
    void nextRound();
    void roundEnded();
    void loadStateChanged();
    void check();
    // Asks the page (a script call, bounded by what is left of the round); false while another
    // reading is under way, which then reads again.
    bool readyNow(int scriptTimeoutMs, bool* ready);
    int leftInRound() const;
    void finish(bool complete);

    BrowserControl* m_browser = nullptr;
    Ready m_ready = Ready::Confirmed;
    QElapsedTimer m_clock;
    std::unique_ptr<PreciseWake> m_roundEnd;
    int m_round = 0;
    quint64 m_generation = 0; // a reading or a posted step of an earlier wait does nothing
    bool m_waiting = false;
    bool m_reading = false;
    bool m_readAgain = false; // the page changed while it was read
    bool m_checkPosted = false;
    bool m_roundDue = false; // the round ended while the page was read
};
