#pragma once

#include "history/ApplyHistory.h"

#include <QChartView>
#include <QStringList>

class QStackedBarSeries;

// The history at a glance: applications per day, stacked by product state, "已抢购" at the bottom.
class ApplyHistoryChart : public QChartView
{
    Q_OBJECT

public:
    explicit ApplyHistoryChart(QWidget* parent = nullptr);

    // Shows the counts (oldest day first); the days become the categories.
    void setCounts(const QList<ApplyHistory::DayCount>& counts);

    QStackedBarSeries* series() const { return m_series; }
    // The day of each category.
    const QList<QDate>& days() const { return m_days; }
    // The name a state has in the legend (an empty state has one of its own).
    static QString stateLabel(const QString& productState);

private:
    QStackedBarSeries* m_series = nullptr;
    QList<QDate> m_days;
    QStringList m_states;
};
