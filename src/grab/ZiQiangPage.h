#pragma once

#include <QColor>
#include <QModelIndex>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <functional>

#include "run/GrabRunCoordinator.h"

class FetchQueue;
class QCheckBox;
class ZiLinkLoader;
struct FetchResult;
struct ProductDetail;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class RunStatusPanel;
class TimedStartBar;
struct ZiGrabStates;

// Set by the pause question of the custom-link page, read and cleared by its grab run.
extern bool G_ZI_PAUSE;

// Second tab: the user's own product links, stored between runs, and their grab run.
class ZiQiangPage : public QWidget, private GrabRunPage
{
    Q_OBJECT

public:
    enum Column {
        ColTitle = 0,
        ColThumbnail = 1,
        ColHuanSuanPrice = 2,
        ColXianDanPrice = 3,
        ColApplyState = 4,
        ColProductState = 5,
        ColLink = 6,
        ColImageLink = 7,
        ColumnCount = 8
    };
    // The link cell keeps the row's record id under this role (absent when the link was not stored).
    static constexpr int RecordIdRole = Qt::UserRole;

    explicit ZiQiangPage(QWidget* parent = nullptr);
    ~ZiQiangPage() override;

    // Appends one row for the link (fetches the page and its picture); mid is its record id or -1.
    QPersistentModelIndex insertZiLinkRow(const QString& link, qint64 mid = -1);
    // Stores the link; its record id, or -1 when it could not be stored.
    qint64 saveZiLink(const QString& link);

    QTableWidget* table() const { return m_table; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* grabButton() const { return m_grabButton; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QCheckBox* jianLouCheckBox() const { return m_jianLouCheck; }
    bool isGrabbing() const { return m_grabbing; }
    // Stored links whose page or picture is still being fetched.
    bool isLoading() const;
    TimedStartBar* timedStartBar() const { return m_timedStart; }
    RunStatusPanel* runStatusPanel() const { return m_runStatus; }
    GrabRunCoordinator* grabRun() const { return m_run; }
    // Pauses the run going on without a question (the tray menu's 暂停抢购); nothing between runs.
    void pauseRunNow();

public slots:
    void slotAddZiLink();
    void slotDeleteZiLink();
    void slotClearAllZiLink();
    void slotZiQiangGou();
    void slotZiJianLou(int value);
    void slotPause();
    void getAllShangPinInfo(const QString& cururl, QString& geturl, QString& title, QString& xiandan_price,
        QString& state, QString& huansuan_price, QString& imageurl);
    void slotTableDoubleClicked(QModelIndex index);
    void slotTableClicked(QModelIndex index);

private slots:
    // A finished edit of a link cell: checked like an added link, then stored and the row refreshed.
    void slotLinkEdited(const QPersistentModelIndex& index, const QString& text);

private:
    void buildUi();
    void loadStoredLinks();
    // Blank and host checks of a typed link; shows the refusal and returns false.
    bool checkLink(const QString& link);
    // A row with only its link, record id and the state "加载中"; filled by fillRow when the page comes.
    QPersistentModelIndex insertLoadingRow(const QString& link, qint64 mid);
    // Fetches the row's page and picture through the page's queue and fills the row as they come.
    void loadRow(const QPersistentModelIndex& handle, const QString& link);
    bool rowStillShows(const QPersistentModelIndex& handle, const QString& link) const;
    void fillRow(const QPersistentModelIndex& handle, const QString& link, const ProductDetail& detail,
                 const FetchResult& page);
    void setRowPicture(const QPersistentModelIndex& handle, const QString& link, const QPixmap& picture);
    // Answers of the loading are gathered for a few milliseconds and applied together, with the table's
    // updates held meanwhile, so that many rows filling at once cost one repaint, not one each. `apply`
    // returns the row it changed (-1: none).
    void queueLoaded(std::function<int()> apply);
    void applyLoaded();
    static QString loadingState();
    static QColor unknownColor();
    void setRunning(bool running);
    void showMessage(const QString& text, int size = 5);
    void showStoreFailure();
    void applyResult(const QPersistentModelIndex& handle, const QString& link, const ZiGrabStates& states);

    // The grab run's side of the page (GrabRunPage).
    void runStarts() override;
    void runEnds(int reason) override;
    void waitBeforePass(int pass, bool previousPassApplied) override;
    bool pauseRequested() const override;
    // Why the grab button cannot start a run now; empty when it can.
    QString startProblem() const;
    bool hasRows() const override;
    QList<GrabRunRow> rowsOfPass(int pass) override;
    RowCheck checkRow(GrabRunRow& row, int position) override;
    void applyStarts(const GrabRunRow& row) override;
    QString takeResult(const GrabRunRow& row, QString& caption, int pass, int position) override;
    void showSessionLost(const GrabRunRow& row) override;
    QString showOpenFailure(const GrabRunRow& row, const QString& reason) override;

    QString m_tableName;
    QTableWidget* m_table = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_grabButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QCheckBox* m_jianLouCheck = nullptr;
    FetchQueue* m_fetches = nullptr; // the kit's, shared with the other page
    ZiLinkLoader* m_loader = nullptr;
    QList<std::function<int()>> m_loaded; // answers waiting for applyLoaded, in the order they came
    bool m_filling = false;  // rows being filled by the page itself: not a user edit
    bool m_grabbing = false;
    TimedStartBar* m_timedStart = nullptr;
    RunStatusPanel* m_runStatus = nullptr;
    GrabRunCoordinator* m_run = nullptr;
    QList<GrabRunRow> m_runRows; // the rows of the running grab, taken at its start
};
