#pragma once

#include "config/Settings.h"
#include "run/GrabRunCoordinator.h"
#include "run/ProductRowModel.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class FetchQueue;
class GrabRunFollower;
class QCheckBox;
class QPushButton;
class QTableView;
class QTimer;
class RunStatusPanel;
class TimedStartBar;

// What the two grab tabs share: the product rows and their table, the grab run with its pause
// request, the grab, pause and pick-up controls, the timed start, the run's status panel and its
// follower (history and notices). Each tab adds its own layout, its rows and its rules for a result.
class GrabTab : public QWidget, protected GrabRunPage
{
    Q_OBJECT

public:
    struct Setup
    {
        QString runName; // "enum", "zi"
        QString tabText; // as the history names the tab
        QList<ProductRowModel::Field> columns;
        QList<int> widths;
        ProductRowModel::Titles titles = ProductRowModel::Titles::Checkable;
        QString rowWord; // how the status panel counts a pass's rows
        QString pauseQuestion; // the pause question as it is shown
    };

    GrabTab(const Setup& setup, QWidget* parent);
    ~GrabTab() override;

    ProductRowModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QPushButton* grabButton() const { return m_grabButton; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QCheckBox* jianLouCheckBox() const { return m_jianLouCheck; }
    TimedStartBar* timedStartBar() const { return m_timedStart; }
    RunStatusPanel* runStatusPanel() const { return m_runStatus; }
    GrabRunCoordinator* grabRun() const { return m_run; }
    GrabRunFollower* runFollower() const { return m_follower; }
    bool isGrabRunning() const { return m_running; }
    // The pause request of the run going on; it ends the run before its next row.
    bool pauseRequested() const override { return m_pauseRequested; }
    // Pauses the run going on without a question (the tray menu's 暂停抢购); nothing between runs.
    void pauseRunNow();
    // The run going on was started by the daily schedule.
    bool isScheduledRun() const { return m_scheduledRun; }

    // The history's states of a daily start and of one that could not happen.
    static QString scheduledStartState() { return QStringLiteral("每日定时开始"); }
    static QString scheduledStartFailedState() { return QStringLiteral("每日定时未开始"); }

public slots:
    void slotPause();
    // A link cell opens its link in the system browser; a thumbnail cell shows the picture at full size.
    void slotTableDoubleClicked(const QModelIndex& index);
    void slotTableClicked(const QModelIndex& index);

protected:
    int column(ProductRowModel::Field field) const { return m_model->columnOf(field); }
    FetchQueue* fetches() const { return m_fetches; }
    // The notice box of the tabs: red, bold, in the given font size.
    void showNotice(const QString& text, int size = 5);
    // Stores the pick-up check box's state (Qt::CheckState) as the setting `key`.
    static void storeJianLou(int state, Settings::Key key);
    // Checks what the tab's startProblem says, then runs until the run ends.
    void startRun();
    // Why the grab button cannot start a run now; empty when it can.
    virtual QString startProblem() const = 0;
    // The tab's own controls for a starting or ended run (the grab button is the base's).
    virtual void setRunControls(bool running) = 0;
    // A run ended: the tab's log line for the reason; the controls are set back already.
    virtual void runEndedBy(int reason) { Q_UNUSED(reason); }
    // A picture for a row, through the fetch queue; dropped when the row has gone by its turn.
    void fetchThumbnail(const QPersistentModelIndex& row, const QString& imageLink);
    // What takes a picture's bytes into the row, and whether the row still wants it.
    std::function<void(const QByteArray&)> thumbnailSetter(const QPersistentModelIndex& row) const;
    std::function<bool()> rowWanted(const QPersistentModelIndex& row) const;
    static StateText resultState(const QString& text);
    // On unless a run of this tab goes or another tab's run holds the browsers.
    void updateGrabButton();

private:
    void runStarts() final;
    void runEnds(int reason) final;
    void scheduledStarting(qint64 startSiteMs);
    void scheduledStartFailed(qint64 startSiteMs, const QString& why);
    void recordScheduledStart(qint64 startSiteMs, const QString& state, const QString& why);
    // The limits of a daily start's run: its minutes (by the machine's clock) and its passes.
    void checkScheduleLimits(int pass);
    void stopScheduledRun(const QString& why);

    FetchQueue* m_fetches = nullptr; // the kit's, shared by both tabs
    ProductRowModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_grabButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QCheckBox* m_jianLouCheck = nullptr;
    TimedStartBar* m_timedStart = nullptr;
    RunStatusPanel* m_runStatus = nullptr;
    GrabRunCoordinator* m_run = nullptr;
    GrabRunFollower* m_follower = nullptr;
    QString m_pauseQuestion;
    QString m_tabText;
    bool m_running = false;
    bool m_pauseRequested = false;
    bool m_scheduledPending = false; // the daily start's click is under way
    bool m_scheduledRun = false;
    qint64 m_scheduledRunStartMs = 0;
    int m_pass = 0;
    QTimer* m_limitWatch = nullptr;
};
