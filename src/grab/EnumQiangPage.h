#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "run/GrabRunCoordinator.h"

class FetchQueue;
class ListPageCollector;
class QButtonGroup;
class QLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QTableWidget;
struct FetchResult;
class RunStatusPanel;
class TimedStartBar;
struct ListProduct;

// Pause request of the enumerated grab run: set by slotPause while a run goes, read by the run and
// cleared when a run starts or ends.
extern bool G_ENUM_PAUSE;

// First tab: collect the site's listed products and apply for the ticked ones.
class EnumQiangPage : public QWidget, private GrabRunPage
{
    Q_OBJECT

public:
    // Product table columns.
    enum Column {
        NameColumn = 0,
        ThumbnailColumn = 1,
        OrderPriceColumn = 2,
        RemainingColumn = 3,
        GrabPriceColumn = 4,
        ApplyStateColumn = 5,
        ProductStateColumn = 6,
        LinkColumn = 7,
        ImageLinkColumn = 8,
        ColumnCount = 9
    };

    // A ticked row taken at the start of a pass. The handle survives waits and turns invalid
    // when the row is removed, so a result never lands on another product's row.
    struct Entry
    {
        QPersistentModelIndex row;
        QString link;
        // "row^^link", as the entry appears in the diagnostic log.
        QString text() const;
    };

    explicit EnumQiangPage(QWidget* parent = nullptr);
    ~EnumQiangPage() override;

    void initTable();
    // Cuts one list page into products and appends a row for each new one.
    void parseListPage(const QString& page);
    bool hasCheckedRow() const;
    QList<Entry> getCheckedRows() const;

    // Read access for the main window and tests.
    QTableWidget* table() const { return m_table; }
    QPushButton* collectButton() const { return m_collectButton; }
    // Pages and pictures done of the running (or last) collection.
    QLabel* progressLabel() const { return m_progressLabel; }
    bool isCollecting() const;
    // Requests to one host at a time (1: one after the other) in the program's shared fetch queue;
    // tests and benchmarks.
    void setRequestsPerHost(int requests);
    QPushButton* grabButton() const { return m_grabButton; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* selectAllButton() const { return m_selectAllButton; }
    QCheckBox* jianLouCheckBox() const { return m_jianLouCheckBox; }
    QLineEdit* fromPageEdit() const { return m_fromPageEdit; }
    QLineEdit* toPageEdit() const { return m_toPageEdit; }
    QButtonGroup* sortGroup() const { return m_sortGroup; }
    QButtonGroup* categoryGroup() const { return m_categoryGroup; }
    // The combo of sort row 0..4 (default, time, popularity, price, copies).
    QComboBox* sortCombo(int id) const;
    QString sortKey() const { return m_sortKey; }
    QString sortOrder() const { return m_sortOrder; }
    QString categoryCode() const { return m_categoryCode; }
    bool isGrabRunning() const { return m_grabRunning; }
    TimedStartBar* timedStartBar() const { return m_timedStart; }
    RunStatusPanel* runStatusPanel() const { return m_runStatus; }
    GrabRunCoordinator* grabRun() const { return m_run; }
    // Pauses the run going on without a question (the tray menu's 暂停抢购); nothing between runs.
    void pauseRunNow();

public slots:
    void slotQuanXuan();
    void slotClear();
    void slotPause();
    void slotEnumJianLou(int state);
    void slotPaixuComobo(int index);
    void slotPaixuRadioClick(int id);
    void slotCaiJi();
    void slotFenLeiClick(int id);
    void slotDirClick(int id);
    void slotTableDoubleClicked(const QModelIndex& index);
    void slotQiangGou();
    void slotChangeTableTest(int row, int column);
    void slotTableClicked(const QModelIndex& index);

private:
    QWidget* buildGrabBox();
    QWidget* buildDirectoryBox();
    QWidget* buildSortBox();
    QWidget* buildCategoryBox();

    void showNotice(const QString& text);
    bool waitingMode() const;
    // Fills the cells of a new, empty row.
    void appendProductRow(int row, const ListProduct& product);
    void insertListPage(const QString& page, bool waiting);
    void fetchThumbnail(const QPersistentModelIndex& handle, const QString& imageLink);
    void takeListPage(int index, const FetchResult& page);
    void showProgress();
    static QString collectionFailure(const FetchResult& failed, int pages);
    bool isTicked(const QPersistentModelIndex& row) const;
    // Why the grab button cannot start a run now; empty when it can.
    QString startProblem() const;
    // Writes the states for the result; the application state written, empty when none.
    QString showResult(const QPersistentModelIndex& row, const QString& result, int pass);

    // The grab run's side of the page (GrabRunPage).
    void runStarts() override;
    void runEnds(int reason) override;
    void waitBeforePass(int pass, bool previousPassApplied) override;
    bool pauseRequested() const override;
    bool hasRows() const override;
    QList<GrabRunRow> rowsOfPass(int pass) override;
    RowCheck checkRow(GrabRunRow& row, int position) override;
    void rowStarts(const GrabRunRow& row) override;
    QString takeResult(const GrabRunRow& row, QString& caption, int pass, int position) override;
    void showSessionLost(const GrabRunRow& row) override;
    QString showOpenFailure(const GrabRunRow& row, const QString& reason) override;

    QPushButton* m_pauseButton = nullptr;
    QCheckBox* m_jianLouCheckBox = nullptr;
    QLineEdit* m_fromPageEdit = nullptr;
    QLineEdit* m_toPageEdit = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_collectButton = nullptr;
    QPushButton* m_grabButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_selectAllButton = nullptr;
    QRadioButton* m_directoryRadio = nullptr;
    QComboBox* m_copiesCombo = nullptr;
    QComboBox* m_priceCombo = nullptr;
    QComboBox* m_defaultCombo = nullptr;
    QComboBox* m_popularityCombo = nullptr;
    QComboBox* m_timeCombo = nullptr;
    QString m_sortKey;
    QString m_sortOrder;
    QString m_categoryCode;

    QButtonGroup* m_sortGroup = nullptr;
    QButtonGroup* m_categoryGroup = nullptr;
    QButtonGroup* m_directoryGroup = nullptr;
    GrabRunCoordinator* m_run = nullptr;
    bool m_grabRunning = false;
    bool m_stylingCell = false;

    // The collection under way: its page addresses and the choices read once at its start.
    struct Collection
    {
        QStringList urls;
        bool waiting = false;
        bool logCategoryBase = false; // the site's default order was chosen
        QString categoryBase;
    };
    FetchQueue* m_fetches = nullptr; // the kit's, shared with the other page
    ListPageCollector* m_collector = nullptr;
    Collection m_collection;
    QLabel* m_progressLabel = nullptr;
    TimedStartBar* m_timedStart = nullptr;
    RunStatusPanel* m_runStatus = nullptr;
};
