/*
 * Builds the three group boxes of choices and sets their starting state: the first button of each
 * group checked and only the first sort combo enabled. Button ids carry the meaning, since a sort
 * id is also the index into m_sortCombos and a category id is the one ListUrls labels. Nothing is
 * connected here, so whoever listens to the sort group has to call enableSortCombo() when the
 * choice changes.
 */
#include "grab/ListChoiceBoxes.h"

#include "site/ListUrls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ListChoiceBoxes::ListChoiceBoxes(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildDirectoryBox());
    layout->addWidget(buildSortBox());
    layout->addWidget(buildCategoryBox());
}

void ListChoiceBoxes::makeCompact(QLayout* layout)
{
    layout->setSpacing(2);
    layout->setContentsMargins(6, 0, 6, 2);
}

QWidget* ListChoiceBoxes::scrollableColumn(QLayout* column, QWidget* parent)
{
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it and the column's layout.
    auto* content = new QWidget;
    content->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sideways scrolling is off, so the width must hold the content and the vertical bar together.
    // It is measured once: the column needs its widgets before this call.
    area->setMinimumWidth(content->sizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the content's background filling on.
    content->setAutoFillBackground(false);
    return area;
}

QWidget* ListChoiceBoxes::buildDirectoryBox()
{
    auto* box = new QGroupBox(QStringLiteral("目录"), this);
    auto* radio = new QRadioButton(QStringLiteral("商品总汇"), box);
    radio->setChecked(true);
    m_directoryGroup = new QButtonGroup(this);
    m_directoryGroup->setExclusive(true);
    m_directoryGroup->addButton(radio, 0);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(radio);
    makeCompact(layout);
    return box;
}

QWidget* ListChoiceBoxes::buildSortBox()
{
    auto* box = new QGroupBox(QStringLiteral("排序方式"), this);
    // The position in this list is the sort id. The default stays first, because orderCombos()
    // leaves out row 0 and returns the rest.
    const QList<QStringList> items = {
        {QStringLiteral("按照网站默认")},
        {QStringLiteral("时间从长往短"), QStringLiteral("时间从短往长")},
        {QStringLiteral("人气从低到高"), QStringLiteral("人气从高到低")},
        {QStringLiteral("价格从低到高"), QStringLiteral("价格从高到低")},
        {QStringLiteral("份数从少到多"), QStringLiteral("份数从多到少")},
    };
    m_sortGroup = new QButtonGroup(this);
    m_sortGroup->setExclusive(true);
    auto* layout = new QVBoxLayout(box);
    for (int id = 0; id < items.size(); ++id) {
        auto* combo = new QComboBox(box);
        combo->addItems(items.at(id));
        combo->setEnabled(id == 0);
        m_sortCombos.append(combo);
        auto* radio = new QRadioButton(box);
        m_sortGroup->addButton(radio, id);
        auto* row = new QHBoxLayout;
        row->addWidget(radio, 1);
        row->addWidget(combo, 12);
        layout->addLayout(row);
    }
    makeCompact(layout);
    m_sortGroup->button(0)->setChecked(true);
    return box;
}

QWidget* ListChoiceBoxes::buildCategoryBox()
{
    auto* box = new QGroupBox(QStringLiteral("分类"), this);
    m_categoryGroup = new QButtonGroup(this);
    m_categoryGroup->setExclusive(true);
    // Three to a row: six rows of two do not fit beside the table at 1060 x 600.
    constexpr int kColumns = 3;
    auto* grid = new QGridLayout(box);
    for (int id = 0; id < ListUrls::categoryCount(); ++id) {
        auto* radio = new QRadioButton(ListUrls::categoryLabel(id), box);
        m_categoryGroup->addButton(radio, id);
        // Fills row by row: id 7 lands in row 2, column 1.
        grid->addWidget(radio, id / kColumns, id % kColumns);
    }
    makeCompact(grid);
    // Comes after makeCompact(), whose setSpacing() sets both directions of a grid and would
    // overwrite these two values.
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    // Relies on at least one category, as button(0) is null in an empty group.
    m_categoryGroup->button(0)->setChecked(true);
    return box;
}

// An id without a row, such as -1, disables all the combos.
void ListChoiceBoxes::enableSortCombo(int id)
{
    for (int row = 0; row < m_sortCombos.size(); ++row)
        m_sortCombos.at(row)->setEnabled(row == id);
}
