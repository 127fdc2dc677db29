#pragma once

#include <QPersistentModelIndex>
#include <QString>

#include <functional>

#include "grab/GrabTab.h"

class ZiLinkLoader;
struct FetchResult;
struct ProductDetail;
class QPushButton;

// Second tab: the user's own product links, stored between runs, and their grab run.
class ZiQiangPage : public GrabTab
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
    static constexpr int RecordIdRole = ProductRowModel::RecordIdRole;

    explicit ZiQiangPage(QWidget* parent = nullptr);

    // Appends one row for the link, "加载中" until its page and picture have come (fetched in the
    // background); mid is its record id or -1.
    QPersistentModelIndex insertZiLinkRow(const QString& link, qint64 mid = -1);
    // Stores the link; its record id, or -1 when it could not be stored.
    qint64 saveZiLink(const QString& link);

    QPushButton* addButton() const { return m_addButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    bool isGrabbing() const { return isGrabRunning(); }
    // Stored links whose page or picture is still being fetched.
    bool isLoading() const;

public slots:
    void slotAddZiLink();
    void slotDeleteZiLink();
    void slotClearAllZiLink();
    void slotZiQiangGou();
    void slotZiJianLou(int value);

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
    // The product state a loaded page gives its row.
    static StateText pageState(const QString& link, const ProductDetail& detail, const FetchResult& page);
    void fillRow(const QPersistentModelIndex& handle, const QString& link, const ProductDetail& detail,
                 const FetchResult& page);
    void setRowPicture(const QPersistentModelIndex& handle, const QString& link, const QByteArray& bytes);
    // Answers of the loading are gathered for a few milliseconds and applied together, with the model's
    // news held meanwhile, so that many rows filling at once cost one repaint, not one each. `apply`
    // returns the row it changed (-1: none).
    void queueLoaded(std::function<int()> apply);
    void applyLoaded();
    void showStoreFailure();

    // The grab run's side of the tab.
    QString startProblem() const override;
    void setRunControls(bool running) override;

    QString m_tableName;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    ZiLinkLoader* m_loader = nullptr;
    QList<std::function<int()>> m_loaded; // answers waiting for applyLoaded, in the order they came
};
