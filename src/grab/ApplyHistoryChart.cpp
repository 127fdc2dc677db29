#include "grab/ApplyHistoryChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHash>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace {

const QString kWon = QStringLiteral("已抢购");

} // namespace

ApplyHistoryChart::ApplyHistoryChart(QWidget* parent)
    : QChartView(parent)
{
    // The view's own chart: a chart set in its place would leave this one to nobody.
    QChart* chart = this->chart();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignRight);
    QFont small = chart->legend()->font();
    small.setPointSize(8);
    chart->legend()->setFont(small);
    setRenderHint(QPainter::Antialiasing, false);
    setMinimumHeight(130);
    setMaximumHeight(170);
}

QString ApplyHistoryChart::stateLabel(const QString& productState)
{
    return productState.isEmpty() ? QStringLiteral("未写状态") : productState;
}

void ApplyHistoryChart::setCounts(const QList<ApplyHistory::DayCount>& counts)
{
    QList<QDate> days;
    QStringList states;
    QHash<QString, QHash<QDate, qint64>> byState;
    for (const ApplyHistory::DayCount& count : counts) {
        if (days.isEmpty() || days.last() != count.day)
            days.append(count.day);
        if (!states.contains(count.productState))
            states.append(count.productState);
        byState[count.productState][count.day] += count.count;
    }
    std::sort(states.begin(), states.end(), [](const QString& a, const QString& b) {
        if ((a == kWon) != (b == kWon))
            return a == kWon;
        return a < b;
    });

    // The same days and states as shown (records of a run coming in): only the values change, the
    // chart is not built again.
    if (m_series && m_days == days && m_states == states) {
        const QList<QBarSet*> sets = m_series->barSets();
        QList<qint64> totals(m_days.size(), 0);
        for (int s = 0; s < sets.size(); ++s) {
            const QHash<QDate, qint64>& perDay = byState.value(states.at(s));
            for (int i = 0; i < m_days.size(); ++i) {
                const qint64 n = perDay.value(m_days.at(i));
                totals[i] += n;
                if (sets.at(s)->at(i) != double(n))
                    sets.at(s)->replace(i, double(n));
            }
        }
        const qint64 highest = totals.isEmpty() ? 0 : *std::max_element(totals.begin(), totals.end());
        if (auto* countAxis = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0)))
            countAxis->setRange(0, double(qMax<qint64>(highest, 1)));
        return;
    }
    m_days = days;
    m_states = states;
    QChart* chart = this->chart();
    chart->removeAllSeries();
    const QList<QAbstractAxis*> axes = chart->axes();
    for (QAbstractAxis* axis : axes) {
        chart->removeAxis(axis);
        delete axis;
    }

    m_series = new QStackedBarSeries;
    QList<qint64> totals(m_days.size(), 0);
    for (const QString& state : qAsConst(states)) {
        auto* set = new QBarSet(stateLabel(state));
        if (state == kWon)
            set->setColor(QColor(220, 40, 40));
        const QHash<QDate, qint64>& perDay = byState.value(state);
        for (int i = 0; i < m_days.size(); ++i) {
            const qint64 n = perDay.value(m_days.at(i));
            totals[i] += n;
            set->append(double(n));
        }
        m_series->append(set);
    }
    m_series->setBarWidth(0.8);
    chart->addSeries(m_series);

    QStringList labels;
    for (const QDate& day : qAsConst(m_days))
        labels << day.toString(QStringLiteral("MM-dd"));
    auto* dayAxis = new QBarCategoryAxis;
    dayAxis->append(labels);
    dayAxis->setLabelsAngle(m_days.size() > 12 ? -90 : 0);
    QFont small = dayAxis->labelsFont();
    small.setPointSize(7);
    dayAxis->setLabelsFont(small);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    m_series->attachAxis(dayAxis);

    auto* countAxis = new QValueAxis;
    const qint64 highest = totals.isEmpty() ? 0 : *std::max_element(totals.begin(), totals.end());
    countAxis->setRange(0, double(qMax<qint64>(highest, 1)));
    countAxis->setLabelFormat(QStringLiteral("%d"));
    countAxis->setLabelsFont(small);
    chart->addAxis(countAxis, Qt::AlignLeft);
    m_series->attachAxis(countAxis);
}
