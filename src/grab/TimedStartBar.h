#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class SiteClock;
class TimedStart;

// The timed start of a grab page: a time field, the "定时抢购" button and the countdown. At the time
// it clicks the page's grab button, so the run starts with the same checks and messages as by hand.
// A second click on "定时抢购", or the page's "暂停", cancels the countdown.
class TimedStartBar : public QWidget
{
    Q_OBJECT

public:
    // grabButton: the page's grab button, clicked at the time.
    explicit TimedStartBar(QPushButton* grabButton, QWidget* parent = nullptr);

    // Cancels a countdown that is going on; false when there was none (the pause button then does
    // what it always does).
    bool cancelIfActive();

    // What stops the page's grab button from starting a run now (not logged in, no row to apply
    // for), as the button would say it; empty when a run could start. Asked when the time is set.
    using StartCheck = std::function<QString()>;
    void setStartCheck(StartCheck check) { m_startCheck = std::move(check); }

    QLineEdit* timeEdit() const { return m_timeEdit; }
    QPushButton* startButton() const { return m_startButton; }
    QLabel* countdownLabel() const { return m_countdownLabel; }
    QLabel* clockLabel() const { return m_clockLabel; }
    TimedStart* countdown() const { return m_countdown; }
    SiteClock* siteClock() const { return m_clock; }

public slots:
    void slotTimedStart();

private:
    void showState();
    void startRun();
    void showNotice(const QString& text);
    // The account logged out or its login expired: a countdown could only end in a message.
    void accountChanged();

    QPushButton* m_grabButton = nullptr;
    QLineEdit* m_timeEdit = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_countdownLabel = nullptr;
    QLabel* m_clockLabel = nullptr;
    SiteClock* m_clock = nullptr;
    TimedStart* m_countdown = nullptr;
    StartCheck m_startCheck;
};
