#pragma once

#include "history/ApplyHistory.h"

#include <QChartView>
#include <QColor>
#include <QStringList>

class QCategoryAxis;
class QStackedBarSeries;
class QValueAxis;

// The history at a glance: applications per day, stacked by product state, "已抢购" at the bottom.
// Each state keeps its colour whatever else is shown; the count axis has round steps and the day
// labels are thinned to the width.
class ApplyHistoryChart : public QChartView
{
    Q_OBJECT

public:
    explicit ApplyHistoryChart(QWidget* parent = nullptr);

    // Shows the counts (oldest day first); the days become the categories.
    void setCounts(const QList<ApplyHistory::DayCount>& counts);

    QStackedBarSeries* series() const { return m_series; }
    QValueAxis* countAxis() const { return m_countAxis; }
    QCategoryAxis* dayAxis() const { return m_dayAxis; }
    // The day of each category.
    const QList<QDate>& days() const { return m_days; }
    // The days that have a label under them (every n-th, as many as fit).
    QList<QDate> labelledDays() const;
    // The name a state has in the legend (an empty state has one of its own).
    static QString stateLabel(const QString& productState);
    // The colour of a state's part of the stack, the same in every view.
    static QColor stateColor(const QString& productState);

    // The count axis for the highest stack: a top and a step of 1, 2 or 5 times a power of ten,
    // at most five steps. An empty chart still has one step.
    struct Scale
    {
        qint64 top = 0;
        qint64 step = 0;
    };
    static Scale scaleFor(qint64 highest);
    // Every how many days a label goes, for days bars over width pixels with labels that need
    // labelWidth pixels each.
    static int labelEvery(int days, qreal width, int labelWidth);

private:
    void setHighest(qint64 highest);
    void placeDayLabels();

    QStackedBarSeries* m_series = nullptr;
    QValueAxis* m_countAxis = nullptr;
    QCategoryAxis* m_dayAxis = nullptr;
    QList<QDate> m_days;
    QStringList m_states;
    int m_labelEvery = 0;
};
