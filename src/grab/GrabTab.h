#pragma once

#include "config/Settings.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ApplyService;
class FetchQueue;
class GrabRunFollower;
class QCheckBox;
class QPushButton;
class QTableView;
class QTimer;
class RunStatusPanel;
class TimedStartBar;

// What the two grab tabs share: the product rows and their table, the view of the tab's run engine
// (its buttons start and pause it, the status panel and the timed start listen to it), the pick-up
// control, the timed start and the run's follower (history and notices). Each tab adds its own
// layout, its rows and the rules of its runs.
class GrabTab : public QWidget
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
        // The tab's run rules over its model.
        std::function<std::unique_ptr<GrabRunRules>(const ProductRowModel*)> rules;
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
    GrabRunEngine* grabRun() const { return m_run; }
    GrabRunFollower* runFollower() const { return m_follower; }
    ApplyService* applies() const { return m_applies; }
    bool isGrabRunning() const { return m_run->isRunning(); }
    // The pause request of the run going on; it ends the run before its next row.
    bool pauseRequested() const { return m_run->pauseRequested(); }
    // Pauses the run going on without a question (the tray menu's 暂停抢购); nothing between runs.
    void pauseRunNow();
    // The run going on was started by the daily schedule.
    bool isScheduledRun() const { return m_scheduledRun; }

    // The history's states of a daily start and of one that could not happen.
    static QString scheduledStartState() { return QStringLiteral("每日定时开始"); }
    static QString scheduledStartFailedState() { return QStringLiteral("每日定时未开始"); }
    static QString timedStartFailedState() { return QStringLiteral("定时抢购未开始"); }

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
    // Checks what the tab's startProblem says, then starts the run; returns at once.
    void startRun();
    // Not logged in (a login under way is waited for by the run): the grab button's message, else empty.
    QString loginProblem() const;
    // Why the grab button cannot start a run now; empty when it can.
    virtual QString startProblem() const = 0;
    // The tab's own controls for a starting or ended run (the grab button is the base's).
    virtual void setRunControls(bool running) = 0;
    // A picture for a row, through the fetch queue; dropped when the row has gone by its turn.
    void fetchThumbnail(const QPersistentModelIndex& row, const QString& imageLink);
    // What takes a picture's bytes into the row, and whether the row still wants it.
    std::function<void(const QByteArray&)> thumbnailSetter(const QPersistentModelIndex& row) const;
    std::function<bool()> rowWanted(const QPersistentModelIndex& row) const;
    static StateText resultState(const QString& text);
    // On unless a run of this tab goes or another tab's run holds the browsers.
    void updateGrabButton();

private:
    void runStarts();
    void runEnds();
    void scheduledStarting(qint64 startSiteMs);
    void scheduledStartFailed(qint64 startSiteMs, const QString& why);
    void timedStartMissed(const QString& why);
    void recordScheduledStart(qint64 startSiteMs, const QString& state, const QString& why);

    FetchQueue* m_fetches = nullptr; // the kit's, shared by both tabs
    ProductRowModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_grabButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QCheckBox* m_jianLouCheck = nullptr;
    TimedStartBar* m_timedStart = nullptr;
    RunStatusPanel* m_runStatus = nullptr;
    std::unique_ptr<GrabRunRules> m_rules;
    ApplyService* m_applies = nullptr;
    GrabRunEngine* m_run = nullptr;
    GrabRunFollower* m_follower = nullptr;
    QString m_pauseQuestion;
    QString m_tabText;
    bool m_scheduledPending = false; // the daily start's click is under way
    bool m_scheduledRun = false;
};
