/*
 * Holds the rows of a product table and answers a view's questions about them cell by cell. A
 * column number is first turned into a Field through m_columns, so tabs with different columns
 * share the same code; textOf and stateOf then find the part of the ProductRow behind that field.
 * Changes go straight into m_rows, and the views learn of them through dataChanged or Qt's
 * begin/end calls. Code that outlives a row's position keeps a persistent handle, which rowOf
 * turns back into a row number just before use.
 */
#include "run/ProductRowModel.h"

#include "site/SiteLinkCheck.h"

#include <QFont>

ProductRowModel::ProductRowModel(const QList<Field>& columns, Titles titles, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
    , m_titles(titles)
{ }

QList<ProductRowModel::Field> ProductRowModel::allFields()
{
    return {Field::Title, Field::Thumbnail, Field::OrderPrice, Field::Remaining, Field::GrabPrice, Field::ApplyState,
        Field::ProductState, Field::Link, Field::ImageLink};
}

QList<ProductRowModel::Field> ProductRowModel::fieldsWithout(Field field)
{
    // The order of the remaining fields is kept, so later columns move one to the left: without
    // Remaining, GrabPrice goes from column 4 to column 3.
    QList<Field> fields = allFields();
    fields.removeOne(field);
    return fields;
}

QString ProductRowModel::header(Field field)
{
    switch (field) {
    case Field::Title:
        return QStringLiteral("商品名称");
    case Field::Thumbnail:
        return QStringLiteral("缩略图");
    case Field::OrderPrice:
        return QStringLiteral("下单价");
    case Field::Remaining:
        return QStringLiteral("剩余份数");
    case Field::GrabPrice:
        return QStringLiteral("抢购价");
    case Field::ApplyState:
        return QStringLiteral("申请状态");
    case Field::ProductState:
        return QStringLiteral("商品状态");
    case Field::Link:
        return QStringLiteral("商品链接(双击可打开)");
    case Field::ImageLink:
        return QStringLiteral("图片链接");
    }
    // Reached only by a value outside the enumeration, since each Field returns above. A new Field
    // needs its own case here and in textOf.
    return QString();
}

QColor ProductRowModel::collectedColour()
{
    return QColor(0, 0, 204);
}

QColor ProductRowModel::resultColour()
{
    return QColor(255, 0, 0);
}

QColor ProductRowModel::unknownColour()
{
    return QColor(128, 128, 128);
}

StateText ProductRowModel::openFailureState(const QString& link, const QString& reason)
{
    // Both values go into one arg call on purpose: it fills the places in a single pass. With
    // chained calls, a percent escape in the link such as %20 would be taken for a place marker by
    // the second call.
    return {
        ApplyOutcome::openFailureText(), unknownColour(), false, QStringLiteral("无法打开 %1：%2").arg(link, reason)};
}

bool ProductRowModel::isSiteLink(const QString& link)
{
    // The length is compared first, so an overlong text is turned down without the address check
    // running on it.
    return link.size() <= SiteLinkCheck::kMaxLinkLength && SiteLinkCheck::isConfiguredSiteLink(link);
}

StateText ProductRowModel::refusedLinkState(const QString& link)
{
    return {QStringLiteral("此链接非Tarvona官网链接"), unknownColour(), false, link};
}

StateText ProductRowModel::unrecognizedState(const QString& link)
{
    return {unrecognizedText(), unknownColour(), false, QStringLiteral("%1 不是商品页面").arg(link)};
}

QString ProductRowModel::unrecognizedText()
{
    return QStringLiteral("页面无法识别");
}

QImage ProductRowModel::cellThumbnail(const QByteArray& bytes)
{
    QImage picture;
    if (bytes.isEmpty() || !picture.loadFromData(bytes))
        return QImage();
    // The tighter side decides the scale: 1000 x 100 becomes 200 x 20, 400 x 400 becomes 30 x 30.
    // Smaller pictures are enlarged, so 20 x 15 becomes 40 x 30.
    return picture.scaled(200, 30, Qt::KeepAspectRatio, Qt::FastTransformation);
}

int ProductRowModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: Qt asks with a valid parent for the children of a cell, and there are
    // none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProductRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const StateText* ProductRowModel::stateOf(const ProductRow& row, Field field) const
{
    if (field == Field::ApplyState)
        return &row.applyState;
    if (field == Field::ProductState)
        return &row.productState;
    return nullptr;
}

namespace {

// The text a field shows, or null for the thumbnail; const for a const row.
template <typename Row> auto textOf(Row& row, ProductRowModel::Field field) -> decltype(&row.title)
{
    using Field = ProductRowModel::Field;
    // Returns a pointer into the row itself, so setData can write through it; a const row yields a
    // pointer to const. It stays good only while m_rows is not resized.
    switch (field) {
    case Field::Title:
        return &row.title;
    case Field::OrderPrice:
        return &row.orderPrice;
    case Field::Remaining:
        return &row.remaining;
    case Field::GrabPrice:
        return &row.grabPrice;
    case Field::ApplyState:
        return &row.applyState.text;
    case Field::ProductState:
        return &row.productState.text;
    case Field::Link:
        return &row.link;
    case Field::ImageLink:
        return &row.imageLink;
    case Field::Thumbnail:
        break;
    }
    return nullptr;
}

} // namespace

QVariant ProductRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return QVariant();
    const ProductRow& row = m_rows.at(index.row());
    const Field field = m_columns.at(index.column());
    // Colour and font both follow this one flag, so a title is never red without being bold. With
    // AlwaysMarked the row's checked value plays no part.
    const bool marked = field == Field::Title && (m_titles == Titles::AlwaysMarked || row.checked);
    const StateText* state = stateOf(row, field);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (const QString* text = textOf(row, field))
            return *text;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (field == Field::Thumbnail)
            return QVariant();
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (field == Field::Title)
            return marked ? resultColour() : QColor(0, 0, 0);
        // A state without a valid colour falls through to an empty QVariant, which leaves the
        // colour to the view's palette.
        if (state && state->colour.isValid())
            return state->colour;
        return QVariant();
    case Qt::FontRole: {
        if (!marked && !(state && state->bold))
            return QVariant();
        QFont font;
        font.setBold(true);
        return font;
    }
    case Qt::ToolTipRole:
        if (state && !state->toolTip.isEmpty())
            return state->toolTip;
        return QVariant();
    case Qt::CheckStateRole:
        if (field == Field::Title && m_titles == Titles::Checkable)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case RecordIdRole:
        // Ids from 0 up count as stored; -1 gives an empty QVariant, so a caller can tell "not
        // stored" from record 0.
        if (field == Field::Link && row.recordId >= 0)
            return row.recordId;
        return QVariant();
    case ThumbnailRole:
        if (field == Field::Thumbnail && !row.thumbnail.isNull())
            return row.thumbnail;
        return QVariant();
    default:
        return QVariant();
    }
}

bool ProductRowModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return false;
    ProductRow& row = m_rows[index.row()];
    const Field field = m_columns.at(index.column());
    if (role == Qt::CheckStateRole) {
        if (field != Field::Title || m_titles != Titles::Checkable)
            return false;
        // Only the value 2 (Qt::Checked) ticks the row. A QVariant holding the bool true converts
        // to 1 and would untick it, so callers must pass a Qt::CheckState.
        const bool checked = value.toInt() == Qt::Checked;
        if (checked == row.checked)
            return true;
        row.checked = checked;
    } else if (role == RecordIdRole) {
        if (field != Field::Link)
            return false;
        // An empty QVariant takes the id away again, the reverse of what data returns for -1.
        row.recordId = value.isValid() ? value.toLongLong() : -1;
    } else if (role == Qt::EditRole || role == Qt::DisplayRole) {
        // For the two state fields this is the text alone: an edit leaves the state's colour,
        // weight and tooltip as they were. The thumbnail has no text and is refused.
        QString* text = textOf(row, field);
        if (!text)
            return false;
        if (*text == value.toString())
            return true;
        *text = value.toString();
    } else {
        return false;
    }
    // No roles are named, which tells views that any of them may have changed. A tick needs this,
    // since it alters the title's colour and font as well as the box.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ProductRowModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return Qt::NoItemFlags;
    const Field field = m_columns.at(index.column());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (field != Field::Thumbnail)
        flags |= Qt::ItemIsEditable;
    if (field == Field::Title && m_titles == Titles::Checkable)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ProductRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return header(m_columns.at(section));
    // The base class supplies the rest, such as the row numbers, counted from 1, in the vertical
    // header.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ProductRowModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Out-of-range requests are refused whole rather than cut down: with 5 rows, removing 2 from
    // row 4 removes nothing.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    // Qt takes the last row inclusively: 2 rows from row 3 are 3 to 4. The begin and end calls
    // must enclose the change, because they move the persistent handles of later rows and
    // invalidate those of removed ones.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

QPersistentModelIndex ProductRowModel::handle(int number) const
{
    // A number outside the table gives an invalid handle, for which rowOf answers -1.
    return QPersistentModelIndex(index(number, 0));
}

int ProductRowModel::rowOf(const QPersistentModelIndex& handle) const
{
    if (!handle.isValid() || handle.model() != this)
        return -1;
    return handle.row();
}

int ProductRowModel::appendRows(const QList<ProductRow>& rows)
{
    const int first = int(m_rows.size());
    // An empty insertion would have its last row before its first, so it is skipped; the number
    // returned is then one past the last row.
    if (rows.isEmpty())
        return first;
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
    return first;
}

void ProductRowModel::clear()
{
    if (m_rows.isEmpty())
        return;
    // A reset invalidates every handle given out, so a run still holding one gets -1 from rowOf
    // and its later writes are refused.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ProductRowModel::rowChanged(int number)
{
    emit dataChanged(index(number, 0), index(number, int(m_columns.size()) - 1));
}

bool ProductRowModel::updateRow(int number, const std::function<void(ProductRow&)>& change)
{
    if (number < 0 || number >= m_rows.size())
        return false;
    // The callback gets a reference into m_rows and must not add or remove rows, or that reference
    // may dangle. The views are told afterwards even if it changed nothing.
    change(m_rows[number]);
    rowChanged(number);
    return true;
}

bool ProductRowModel::updateRow(const QPersistentModelIndex& handle, const std::function<void(ProductRow&)>& change)
{
    // A handle whose row is gone becomes -1 here, which the overload by number turns down.
    return updateRow(rowOf(handle), change);
}

bool ProductRowModel::hasCheckedRow() const
{
    for (const ProductRow& row : m_rows) {
        if (row.checked)
            return true;
    }
    return false;
}

void ProductRowModel::setChecked(int number, bool checked)
{
    // Goes through setData, so a bad number or a table without tick boxes is ignored, and a tick
    // that is already right sends no signal.
    setData(index(number, columnOf(Field::Title)), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void ProductRowModel::checkAll()
{
    if (m_titles != Titles::Checkable || m_rows.isEmpty())
        return;
    // Writes the rows directly instead of calling setChecked, so that one signal covers the whole
    // title column rather than one per row.
    for (ProductRow& row : m_rows)
        row.checked = true;
    const int title = columnOf(Field::Title);
    emit dataChanged(index(0, title), index(int(m_rows.size()) - 1, title));
}

bool ProductRowModel::takeOutcome(const QPersistentModelIndex& handle, const ApplyOutcome& outcome)
{
    return updateRow(handle, [&outcome](ProductRow& row) {
        // An empty part means the outcome has nothing to say about it, so the state already shown
        // stays.
        if (!outcome.applyState.isEmpty())
            row.applyState = outcome.applyState;
        if (!outcome.productState.isEmpty())
            row.productState = outcome.productState;
    });
}

void ProductRowModel::replaceApplyStates(const std::function<bool(const QString&)>& matches, const QString& text)
{
    const int column = columnOf(Field::ApplyState);
    for (int number = 0; number < m_rows.size(); ++number) {
        if (!matches(m_rows.at(number).applyState.text))
            continue;
        // Only the text is assigned; colour, weight and tooltip remain. The match was made on the
        // old text, and a row is visited once, so a new text that also matches is not replaced
        // again.
        m_rows[number].applyState.text = text;
        emit dataChanged(index(number, column), index(number, column));
    }
}
