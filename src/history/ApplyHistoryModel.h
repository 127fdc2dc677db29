#pragma once

#include "history/ApplyHistory.h"

#include <QPointer>
#include <QSqlQueryModel>

// The run history as the tab shows it: Qt's SQL model over the filtered, ordered select, so only
// the rows scrolled to are read (fetchMore), through the history's select. Sorting by a column
// orders the query.
class ApplyHistoryModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    // The columns in the order of ApplyHistoryStore::select.
    enum Column {
        ColTime = 0,
        ColAccount,
        ColTab,
        ColTitle,
        ColCaption,
        ColApplyState,
        ColProductState,
        ColPass,
        ColLink,
        ColumnCount
    };

    explicit ApplyHistoryModel(ApplyHistory* history, QObject* parent = nullptr);

    void setFilter(const ApplyFilter& filter);
    const ApplyFilter& filter() const { return m_filter; }
    // The ORDER BY of the shown order (for the export).
    QString orderBy() const;
    // The first filter set starts the reading; reads again from the start, the first page only.
    void refresh();
    ApplyRecord recordAt(int row) const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    QPointer<ApplyHistory> m_history;
    ApplyFilter m_filter;
    int m_sortColumn = ColTime;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    bool m_active = false;
};
