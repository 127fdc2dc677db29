#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "grab/GrabTab.h"

class EnumRowStore;
class ListChoiceBoxes;
class ListPageCollector;
class QButtonGroup;
class QLabel;
class QComboBox;
class QLineEdit;
struct FetchResult;
struct ListProduct;

// First tab: collect the site's listed products and apply for the ticked ones.
class EnumQiangPage : public GrabTab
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

    // Keeps the table's rows and ticks in `folder` across restarts: shows what was kept there, with
    // when it was collected, and keeps every change from now on. Called once, by the main window.
    void keepRowsIn(const QString& folder);
    // The keeper of the rows; null until keepRowsIn().
    EnumRowStore* rowStore() const { return m_rowStore.get(); }

    void initTable();
    // Cuts one list page into products and appends a row for each new one.
    void parseListPage(const QString& page);
    bool hasCheckedRow() const;
    QList<Entry> getCheckedRows() const;

    // Read access for the main window and tests.
    QPushButton* collectButton() const { return m_collectButton; }
    // Pages and pictures done of the running (or last) collection.
    QLabel* progressLabel() const { return m_progressLabel; }
    bool isCollecting() const;
    // Requests to one host at a time (1: one after the other) in the program's shared fetch queue;
    // tests and benchmarks.
    void setRequestsPerHost(int requests);
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* selectAllButton() const { return m_selectAllButton; }
    QLineEdit* fromPageEdit() const { return m_fromPageEdit; }
    QLineEdit* toPageEdit() const { return m_toPageEdit; }
    QButtonGroup* sortGroup() const;
    QButtonGroup* categoryGroup() const;
    // The combo of sort row 0..4 (default, time, popularity, price, copies).
    QComboBox* sortCombo(int id) const;
    QString sortKey() const { return m_sortKey; }
    QString sortOrder() const { return m_sortOrder; }
    QString categoryCode() const { return m_categoryCode; }

signals:
    // A collection ended (finished or stopped), after its message.
    void collectionFinished();

public slots:
    void slotQuanXuan();
    void slotClear();
    void slotEnumJianLou(int state);
    void slotPaixuComobo(int index);
    void slotPaixuRadioClick(int id);
    void slotCaiJi();
    void slotFenLeiClick(int id);
    void slotQiangGou();

private:
    QWidget* buildGrabBox();

    bool waitingMode() const;
    // Appends the page's new products as rows; returns how many.
    int insertListPage(const QString& page, bool waiting);
    void takeListPage(int index, const FetchResult& page, bool whole);
    void showProgress();
    static QString collectionFailure(const QString& url, const QString& reason, int pages);
    // What a collection of the page's range and choices ends with: whether any page came back, and
    // what is said (plain text; empty when a collection was already going).
    struct CollectionEnd
    {
        bool pagesCame = false;
        QString text;
    };
    using CollectionDone = std::function<void(const CollectionEnd&)>;
    // Starts a collection of the page's range and choices and returns at once; `done` gets its end
    // (at once when the range is refused; never when a collection was already going).
    void collectRange(CollectionDone done);
    void collectionEnded();
    CollectionEnd collectionEnd() const;
    // The daily start's fresh collection: the table's rows replaced by what the lists hold now, all
    // ticked; when no page comes back the rows before stay. `done` follows once it has ended.
    void collectAfresh(std::function<void()> done);

    // The grab run's side of the tab.
    QString startProblem() const override;
    void setRunControls(bool running) override;

    QLineEdit* m_fromPageEdit = nullptr;
    QLineEdit* m_toPageEdit = nullptr;
    QPushButton* m_collectButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_selectAllButton = nullptr;
    ListChoiceBoxes* m_choices = nullptr;
    QString m_sortKey;
    QString m_sortOrder;
    QString m_categoryCode;

    // The collection under way: its page addresses and the choices read once at its start.
    struct Collection
    {
        QStringList urls;
        bool waiting = false;
        bool logCategoryBase = false; // the site's default order was chosen
        QString categoryBase;
        int fromPage = 1;
        int products = 0; // rows added by its pages
    };
    ListPageCollector* m_collector = nullptr;
    Collection m_collection;
    CollectionDone m_collectionDone;
    QLabel* m_progressLabel = nullptr;
    // Destroyed before the tab's model, so its last write still reads the rows.
    std::unique_ptr<EnumRowStore> m_rowStore;
};
