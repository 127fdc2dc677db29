#include "grab/ColumnFitter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

namespace {

// Room for the cell's margins and the bold text a run uses for some states.
constexpr int kStatePadding = 16;

} // namespace

ColumnFitter::ColumnFitter(QTableView* table, Plan plan)
    : QObject(table)
    , m_table(table)
    , m_plan(std::move(plan))
{
    m_viewport = m_table->viewport();
    m_viewport->installEventFilter(this);
    fit();
}

QList<int> ColumnFitter::widthsFor(const Plan& plan, int available, int stateWidth)
{
    QList<int> widths = plan.baseWidths;
    for (const int column : plan.stateColumns)
        widths[column] = qMax(widths.at(column), stateWidth);
    int idealSum = 0;
    for (const int width : widths)
        idealSum += width;
    int textRoom = 0; // how much the text columns can give up
    for (int i = 0; i < plan.textColumns.size(); ++i)
        textRoom += plan.baseWidths.at(plan.textColumns.at(i)) - plan.textFloors.at(i);
    const int floorSum = idealSum - textRoom;
    if (available < floorSum)
        return plan.baseWidths;

    // Between the floors and the widths set up, the text columns shrink alike; beyond, they share the
    // spare width in proportion to their widths.
    const bool shrinking = available < idealSum;
    const int total = shrinking ? available - floorSum : available - idealSum;
    int weightSum = 0;
    for (int i = 0; i < plan.textColumns.size(); ++i) {
        const int base = plan.baseWidths.at(plan.textColumns.at(i));
        weightSum += shrinking ? base - plan.textFloors.at(i) : base;
    }
    if (weightSum <= 0)
        return widths;
    int left = total;
    for (int i = 0; i < plan.textColumns.size(); ++i) {
        const int column = plan.textColumns.at(i);
        const int base = plan.baseWidths.at(column);
        const int weight = shrinking ? base - plan.textFloors.at(i) : base;
        const int share = i + 1 == plan.textColumns.size() ? left : total * weight / weightSum;
        widths[column] = (shrinking ? plan.textFloors.at(i) : base) + share;
        left -= share;
    }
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
    return QFontMetrics(bold).horizontalAdvance(text) + kStatePadding;
}

int ColumnFitter::stateWidth(const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(QStringLiteral("正在抢购(第999次)")) + kStatePadding;
}

void ColumnFitter::fit()
{
    QFont bold = m_table->font();
    bold.setBold(true);
    QList<int> headers;
    for (int column = 0; column < m_plan.baseWidths.size(); ++column)
        headers << headerWidth(m_table, column);
    const QList<int> widths
        = widthsFor(m_plan.headerFloors ? withHeaders(m_plan, headers) : m_plan, m_table->viewport()->width(),
            stateWidth(QFontMetrics(bold)));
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
