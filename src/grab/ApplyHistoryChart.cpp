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
    auto* chart = new QChart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignRight);
    QFont small = chart->legend()->font();
    small.setPointSize(8);
    chart->legend()->setFont(small);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    setMinimumHeight(130);
    setMaximumHeight(170);
}

QString ApplyHistoryChart::stateLabel(const QString& productState)
{
    return productState.isEmpty() ? QStringLiteral("未写状态") : productState;
}

void ApplyHistoryChart::setCounts(const QList<ApplyHistoryStore::DayCount>& counts)
{
    QChart* chart = this->chart();
    chart->removeAllSeries();
    const QList<QAbstractAxis*> axes = chart->axes();
    for (QAbstractAxis* axis : axes) {
        chart->removeAxis(axis);
        delete axis;
    }

    m_days.clear();
    QStringList states;
    QHash<QString, QHash<QDate, qint64>> byState;
    for (const ApplyHistoryStore::DayCount& count : counts) {
        if (m_days.isEmpty() || m_days.last() != count.day)
            m_days.append(count.day);
        if (!states.contains(count.productState))
            states.append(count.productState);
        byState[count.productState][count.day] += count.count;
    }
    std::sort(states.begin(), states.end(), [](const QString& a, const QString& b) {
        if ((a == kWon) != (b == kWon))
            return a == kWon;
        return a < b;
    });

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
