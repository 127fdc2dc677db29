#pragma once

#include "site/ApplyOutcome.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>

#include <functional>

// One product of a grab tab: what the list page or the product page said of it, its two states and
// whether it takes part in the runs.
struct ProductRow
{
    QString title;
    QString orderPrice; // the "下单价" column
    QString remaining; // the enumerated tab only
    QString grabPrice; // the "抢购价" column
    StateText applyState;
    StateText productState;
    QString link;
    QString imageLink;
    QImage thumbnail; // already scaled for the cell; null while none has come
    bool checked = false;
    qint64 recordId = -1; // the stored link's record (custom tab); -1 when not stored
};

// The product rows of one grab tab, shown by its table view. Which fields are columns, and whether
// a row has a tick box, is the tab's; everything a view shows (texts, colours, bold, tooltips,
// thumbnails) is a role of this model. Runs write their outcomes here and read rows back as data.
// Widget-free.
class ProductRowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Field { Title, Thumbnail, OrderPrice, Remaining, GrabPrice, ApplyState, ProductState, Link, ImageLink };
    // Checkable: the title cell carries the row's tick box, red and bold when ticked, black when not.
    // Otherwise the title is always red and bold.
    enum class Titles { Checkable, AlwaysMarked };
    // The link cell's record id (absent when the link is not stored).
    static constexpr int RecordIdRole = Qt::UserRole;
    // The row's thumbnail (a QImage) on the thumbnail column.
    static constexpr int ThumbnailRole = Qt::UserRole + 1;

    ProductRowModel(const QList<Field>& columns, Titles titles, QObject* parent = nullptr);

    // Every field in the order of the enumerated tab's columns; the custom tab leaves one out.
    static QList<Field> allFields();
    static QList<Field> fieldsWithout(Field field);
    static QString header(Field field);
    static QColor collectedColour(); // blue: states as collected
    static QColor resultColour(); // red: states a run wrote, ticked titles
    static QColor unknownColour(); // grey: loading, could not be opened
    // The product state of a page that could not be opened: "无法打开" in grey, the link and the
    // reason as its tooltip.
    static StateText openFailureState(const QString& link, const QString& reason);
    // Whether a link may stand in a row that runs open in the logged-in browser: an http(s) address
    // of the configured site, no longer than the longest link taken.
    static bool isSiteLink(const QString& link);
    // A link that is not the configured site's: never fetched, never opened. The link is its tooltip.
    static StateText refusedLinkState(const QString& link);
    // A page that came whole but is no product page.
    static StateText unrecognizedState(const QString& link);
    static QString unrecognizedText(); // "页面无法识别"
    // A picture's bytes as a thumbnail cell shows them: scaled into 200 x 30, aspect kept, fast; null
    // when the bytes are no picture.
    static QImage cellThumbnail(const QByteArray& bytes);

    int columnOf(Field field) const { return int(m_columns.indexOf(field)); }
    Field fieldAt(int column) const { return m_columns.at(column); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    const ProductRow& row(int number) const { return m_rows.at(number); }
    const QList<ProductRow>& rows() const { return m_rows; }
    // A handle on a row that survives waits: invalid once the row is removed.
    QPersistentModelIndex handle(int number) const;
    // The handle's current row number, or -1 when its row is gone (or it is another model's).
    int rowOf(const QPersistentModelIndex& handle) const;

    // Appends the rows at once (one insertion); the number of the first.
    int appendRows(const QList<ProductRow>& rows);
    void clear();
    // Changes one row through `change` and tells the views once; false when the row is gone.
    bool updateRow(const QPersistentModelIndex& handle, const std::function<void(ProductRow&)>& change);
    bool updateRow(int number, const std::function<void(ProductRow&)>& change);

    bool hasCheckedRow() const;
    void setChecked(int number, bool checked);
    void checkAll();

    // Writes an apply's states into its row (nothing for the parts left empty); false when the row is gone.
    bool takeOutcome(const QPersistentModelIndex& handle, const ApplyOutcome& outcome);
    // Replaces the application state of every row whose state `matches`, keeping its look.
    void replaceApplyStates(const std::function<bool(const QString&)>& matches, const QString& text);

private:
    const StateText* stateOf(const ProductRow& row, Field field) const;
    void rowChanged(int number);

    QList<Field> m_columns;
    Titles m_titles;
    QList<ProductRow> m_rows;
};
