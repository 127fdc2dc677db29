#include "grab/ColumnFitter.h"

#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "site/ApplyOutcome.h"
#include "site/EnumGrabStates.h"
#include "site/ZiGrabStates.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTimer>

namespace {

// Room for a header's margins.
constexpr int kHeaderPadding = 16;
// Rows change in bursts (a collected page, a batch of loaded links, a run's answers): the columns
// follow once the burst has passed.
constexpr int kRefitDelayMs = 100;
// A table this long is measured afresh on its first rows only: names beyond are as long as those.
constexpr int kMeasuredRows = 2000;
// A pass number of a long run.
constexpr int kLongRunPass = 999;
// What every apply result a run reads may come to.
const QStringList kResults = {QStringLiteral("抢购成功"), QStringLiteral("还有机会"), QStringLiteral("即将上线"),
    QStringLiteral("活动结束"), QStringLiteral("我要抢购")};

int sum(const QList<int>& values)
{
    int total = 0;
    for (const int value : values)
        total += value;
    return total;
}

// Gives `spare` to the columns in proportion to their weights (the last takes the odd pixels);
// nothing to columns of weight 0.
void share(QList<int>& widths, const QList<int>& columns, const QList<int>& weights, int spare)
{
    const int weightSum = sum(weights);
    if (weightSum <= 0 || spare <= 0)
        return;
    int left = spare;
    int last = -1;
    for (int i = 0; i < columns.size(); ++i) {
        if (weights.at(i) > 0)
            last = i;
    }
    for (int i = 0; i < columns.size(); ++i) {
        if (weights.at(i) <= 0)
            continue;
        const int part = i == last ? left : spare * weights.at(i) / weightSum;
        widths[columns.at(i)] += part;
        left -= part;
    }
}

} // namespace

ColumnFitter::ColumnFitter(QTableView* table, Plan plan)
    : QObject(table)
    , m_table(table)
    , m_plan(std::move(plan))
{
    m_viewport = m_table->viewport();
    m_viewport->installEventFilter(this);
    m_refit = new QTimer(this);
    m_refit->setSingleShot(true);
    m_refit->setInterval(kRefitDelayMs);
    connect(m_refit, &QTimer::timeout, this, &ColumnFitter::fit);
    if (m_plan.measureFirstText && m_table->model() && !m_plan.textColumns.isEmpty()) {
        QAbstractItemModel* model = m_table->model();
        // Only the rows that came or changed are measured: the widest grows with them. Rows gone
        // may have been the widest: all are measured again.
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { takeFirstTextWidth(first, last, false); });
        connect(
            model, &QAbstractItemModel::rowsRemoved, this, [this] { takeFirstTextWidth(0, kMeasuredRows - 1, true); });
        connect(
            model, &QAbstractItemModel::modelReset, this, [this] { takeFirstTextWidth(0, kMeasuredRows - 1, true); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            const int column = m_plan.textColumns.first();
            if (from.column() <= column && column <= to.column())
                takeFirstTextWidth(from.row(), to.row(), false);
        });
        m_firstTextWidth = firstTextWidth(0, kMeasuredRows - 1);
    }
    fit();
}

QList<int> ColumnFitter::widthsFor(const Plan& plan, int available, const QList<int>& stateWidths, int firstTextWidth)
{
    QList<int> widths = plan.baseWidths;
    for (int i = 0; i < plan.stateColumns.size(); ++i)
        widths[plan.stateColumns.at(i)] = stateWidths.value(i, widths.at(plan.stateColumns.at(i)));
    for (int i = 0; i < plan.textColumns.size(); ++i)
        widths[plan.textColumns.at(i)] = plan.textFloors.at(i);
    int spare = available - sum(widths);
    if (spare <= 0 || plan.textColumns.isEmpty())
        return widths;

    // The name first, up to its widest row.
    const int first = plan.textColumns.first();
    const int firstGrowth = qMin(spare, qMax(0, firstTextWidth - widths.at(first)));
    widths[first] += firstGrowth;
    spare -= firstGrowth;

    // Then every text column toward the width it was set up with, alike.
    QList<int> shortOfBase;
    for (const int column : plan.textColumns)
        shortOfBase << qMax(0, plan.baseWidths.at(column) - widths.at(column));
    const int toBase = sum(shortOfBase);
    if (spare <= toBase) {
        share(widths, plan.textColumns, shortOfBase, spare);
        return widths;
    }
    for (int i = 0; i < plan.textColumns.size(); ++i)
        widths[plan.textColumns.at(i)] += shortOfBase.at(i);
    spare -= toBase;

    // The rest in proportion to the widths set up; a name already whole takes none of it.
    QList<int> weights;
    for (int i = 0; i < plan.textColumns.size(); ++i) {
        const bool nameWhole = i == 0 && firstTextWidth > 0 && plan.textColumns.size() > 1;
        weights << (nameWhole ? 0 : plan.baseWidths.at(plan.textColumns.at(i)));
    }
    share(widths, plan.textColumns, weights, spare);
    return widths;
}

ColumnFitter::Plan ColumnFitter::withHeaders(Plan plan, const QList<int>& headerWidths)
{
    for (int i = 0; i < plan.textColumns.size(); ++i) {
        const int column = plan.textColumns.at(i);
        const int header = headerWidths.value(column);
        plan.textFloors[i] = qMax(plan.textFloors.at(i), header);
        plan.baseWidths[column] = qMax(plan.baseWidths.at(column), plan.textFloors.at(i));
    }
    return plan;
}

int ColumnFitter::headerWidth(const QTableView* table, int column)
{
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    const QString text = table->model() ? table->model()->headerData(column, Qt::Horizontal).toString() : QString();
    return QFontMetrics(bold).horizontalAdvance(text) + kHeaderPadding;
}

int ColumnFitter::cellMargin(const QStyle* style, const QWidget* table)
{
    // As the item's style keeps on each side of its text (and of its tick box).
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
}

int ColumnFitter::stateWidth(const QFontMetrics& metrics, const QStringList& texts, int margin)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    // A pixel or two more than the margins: the widest text never touches the grid line.
    return widest + 2 * margin + 2;
}

QStringList ColumnFitter::applyStateTexts()
{
    QStringList texts = {GrabRunEngine::kSessionLostState, QStringLiteral("待申请"), QStringLiteral("已暂停")};
    for (const QString& result : kResults) {
        for (const int jianLou : {0, 1}) {
            texts << EnumGrabStates::forResult(result, kLongRunPass, jianLou).applyState
                  << ZiGrabStates::forResult(result, kLongRunPass, jianLou).applyState;
        }
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

QStringList ColumnFitter::productStateTexts()
{
    // A refused link's long text is not among them: it is the user's to mend, and its cell's
    // tooltip says it whole.
    QStringList texts = {ApplyOutcome::openFailureText(), ProductRowModel::unrecognizedText()};
    for (const QString& result : kResults) {
        for (const int jianLou : {0, 1}) {
            texts << EnumGrabStates::forResult(result, kLongRunPass, jianLou).productState
                  << ZiGrabStates::forResult(result, kLongRunPass, jianLou).productState;
        }
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

int ColumnFitter::firstTextWidth(int first, int last) const
{
    const QAbstractItemModel* model = m_table->model();
    if (!m_plan.measureFirstText || !model || m_plan.textColumns.isEmpty())
        return 0;
    const int column = m_plan.textColumns.first();
    QFont bold = m_table->font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(m_table->font());
    const QFontMetrics boldMetrics(bold);
    const QStyle* style = m_table->style();
    const int margin = cellMargin(style, m_table);
    const int tick = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_table) + 2 * margin;
    int widest = 0;
    last = qMin(last, model->rowCount() - 1);
    for (int row = qMax(0, first); row <= last; ++row) {
        const QModelIndex index = model->index(row, column);
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics& metrics = font.isValid() && font.value<QFont>().bold() ? boldMetrics : plainMetrics;
        int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
        if (index.flags() & Qt::ItemIsUserCheckable)
            width += tick;
        widest = qMax(widest, width);
    }
    // Two pixels more, as for the states: the style rounds the tick box's room up.
    return widest > 0 ? widest + 2 * margin + 2 : 0;
}

void ColumnFitter::takeFirstTextWidth(int first, int last, bool afresh)
{
    const int measured = firstTextWidth(first, last);
    const int widest = afresh ? measured : qMax(m_firstTextWidth, measured);
    if (widest == m_firstTextWidth)
        return;
    m_firstTextWidth = widest;
    if (!m_refit->isActive())
        m_refit->start();
}

void ColumnFitter::fit()
{
    QFont bold = m_table->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    QList<int> stateWidths;
    for (int i = 0; i < m_plan.stateColumns.size(); ++i) {
        const QStringList texts = m_plan.stateTexts.value(i);
        stateWidths << stateWidth(
            boldMetrics, texts.isEmpty() ? applyStateTexts() : texts, cellMargin(m_table->style(), m_table));
    }
    QList<int> headers;
    for (int column = 0; column < m_plan.baseWidths.size(); ++column)
        headers << headerWidth(m_table, column);
    const Plan plan = m_plan.headerFloors ? withHeaders(m_plan, headers) : m_plan;
    const QList<int> widths = widthsFor(plan, m_table->viewport()->width(), stateWidths, m_firstTextWidth);
    QHeaderView* header = m_table->horizontalHeader();
    // A header's text wider than its column goes on more lines rather than being cut at its ends.
    QFont headerBold = header->font();
    headerBold.setBold(true);
    const QFontMetrics headerMetrics(headerBold);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int wrappedHeight = 0;
    for (int column = 0; column < widths.size() && column < header->count(); ++column) {
        if (header->sectionSize(column) != widths.at(column))
            header->resizeSection(column, widths.at(column));
        if (header->isSectionHidden(column) || headers.at(column) <= widths.at(column))
            continue;
        const QString text = m_table->model()->headerData(column, Qt::Horizontal).toString();
        const QRect lines = headerMetrics.boundingRect(
            QRect(0, 0, qMax(1, widths.at(column) - 2 * margin), 10000), Qt::AlignCenter | Qt::TextWordWrap, text);
        wrappedHeight = qMax(wrappedHeight, lines.height() + 2 * margin);
    }
    wrapHeader(wrappedHeight);
}
void ColumnFitter::wrapHeader(int height)
{
    QHeaderView* header = m_table->horizontalHeader();
    const bool wrap = height > 0;
    if (!wrap && !m_headerWrapped)
        return;
    if (!m_headerWrapped) {
        m_oneLineHeight = header->height();
        m_oneLineElide = header->textElideMode();
        m_oneLineAlignment = header->defaultAlignment();
    }
    m_headerWrapped = wrap;
    header->setTextElideMode(wrap ? Qt::ElideNone : m_oneLineElide);
    // The header reads its alignment as text flags too: word wrap rides along with it.
    header->setDefaultAlignment(
        wrap ? Qt::Alignment(m_oneLineAlignment.toInt() | Qt::TextWordWrap) : m_oneLineAlignment);
    const int wanted = wrap ? qMax(m_oneLineHeight, height) : m_oneLineHeight;
    if (header->height() != wanted)
        header->setFixedHeight(wanted);
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport kept at the start: the table may be half destroyed when the
    // viewport's last events arrive.
    if (event->type() == QEvent::Resize && watched == m_viewport)
        fit();
    return QObject::eventFilter(watched, event);
}
