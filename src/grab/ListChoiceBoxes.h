#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLayout;

// The collection choices of the enumerated tab, one group box each: "目录" (one directory),
// "排序方式" (five rows of a radio button and its combo, ids 0 to 4: default, time, popularity,
// price, copies; only the checked row's combo is enabled) and "分类" (the site's categories, ids in
// the site's order). The tab listens to the groups and combos and keeps what they choose.
class ListChoiceBoxes : public QWidget
{
    Q_OBJECT

public:
    explicit ListChoiceBoxes(QWidget* parent = nullptr);

    QButtonGroup* sortGroup() const { return m_sortGroup; }
    QButtonGroup* categoryGroup() const { return m_categoryGroup; }
    QButtonGroup* directoryGroup() const { return m_directoryGroup; }
    // The combo of sort row `id`, or null.
    QComboBox* sortCombo(int id) const { return m_sortCombos.value(id); }
    // The combos that choose an order (rows 1 to 4).
    QList<QComboBox*> orderCombos() const { return m_sortCombos.mid(1); }
    void enableSortCombo(int id);

    // The controls column is tight: the whole window has to fit in 1060 x 600.
    static void makeCompact(QLayout* layout);
    // Larger fonts than the window was drawn for must not push it past 600 pixels: the controls
    // column scrolls instead when it does not fit.
    static QWidget* scrollableColumn(QLayout* column, QWidget* parent);

private:
    QWidget* buildDirectoryBox();
    QWidget* buildSortBox();
    QWidget* buildCategoryBox();

    QButtonGroup* m_sortGroup = nullptr;
    QButtonGroup* m_categoryGroup = nullptr;
    QButtonGroup* m_directoryGroup = nullptr;
    QList<QComboBox*> m_sortCombos;
};
