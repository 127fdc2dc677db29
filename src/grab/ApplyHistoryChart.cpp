#include "grab/ApplyHistoryChart.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QLegend>
#include <QRawFont>
#include <QStackedBarSeries>
#include <QTextLayout>
#include <QValueAxis>

#include <cmath>

namespace {

const QString kWon = QStringLiteral("已抢购");
// Labels are written in this format and looked up by it in labelledDays(), so both must use the
// same one.
const QString kDayFormat = QStringLiteral("MM-dd");

// The states a run writes, each with a colour of its own; red is only for a won product.
struct StateColor
{
    const char* state;
    QRgb color;
};
const StateColor kStateColors[] = {
    {"已抢购", qRgb(214, 39, 40)},
    {"还有机会", qRgb(31, 119, 180)},
    {"即将上线", qRgb(44, 160, 44)},
    {"活动结束", qRgb(127, 127, 127)},
    {"", qRgb(174, 199, 232)}, // no state written
    {"抢购中", qRgb(255, 127, 14)},
    {"我要抢购", qRgb(227, 119, 194)},
    {"无法打开", qRgb(188, 189, 34)},
};
// For a state none of the above names: chosen by its text, so it too stays the same.
const QRgb kOtherColors[] = {qRgb(23, 190, 207), qRgb(148, 103, 189), qRgb(57, 59, 121), qRgb(99, 121, 57)};

QFont smallFont(QFont font, int points)
{
    font.setPointSize(points);
    return font;
}

// The font whose glyphs `text` is drawn with. Where the program's font has no Chinese, the glyphs
// come from a fallback font that is taller: the charts measure a title with the first and draw it
// with the second, and cut a rotated title to "⋮" that would fit.
QFont drawingFont(const QString& text, QFont font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!runs.isEmpty()) {
        const QString family = runs.first().rawFont().familyName();
        if (!family.isEmpty())
            font.setFamilies({family});
    }
    return font;
}

} // namespace

ApplyHistoryChart::ApplyHistoryChart(QWidget* parent)
    : QChartView(parent)
{
    // The view's own chart: a chart set in its place would leave this one to nobody.
    QChart* chart = this->chart();
    chart->setMargins(QMargins(2, 0, 2, 0));
    chart->setBackgroundRoundness(0);
    // One row above the bars: wide enough for every state, where a column beside them was cut.
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(smallFont(chart->legend()->font(), 8));
    setRenderHint(QPainter::Antialiasing, false);
    setMinimumHeight(170);
    setMaximumHeight(220);
    // The room for labels is known only from the plot area, which changes with the layout and the
    // window, so the labels are thinned again each time.
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeDayLabels(); });
}

QString ApplyHistoryChart::stateLabel(const QString& productState)
{
    return productState.isEmpty() ? QStringLiteral("未写状态") : productState;
}

QColor ApplyHistoryChart::stateColor(const QString& productState)
{
    for (const StateColor& each : kStateColors) {
        if (productState == QString::fromUtf8(each.state))
            return QColor(each.color);
    }
    // The sum depends on the characters alone, so a state gets the same colour in each run;
    // unsigned overflow just wraps. "A" gives 65, and 65 % 4 = 1 picks the second colour. Two
    // unknown states can share one.
    uint sum = 0;
    for (const QChar c : productState)
        sum = sum * 31 + c.unicode();
    return QColor(kOtherColors[sum % std::size(kOtherColors)]);
}

ApplyHistoryChart::Scale ApplyHistoryChart::scaleFor(qint64 highest)
{
    // At least 1, so zero records give top 1 and step 1 instead of an empty range.
    const qint64 wanted = qMax<qint64>(highest, 1);
    // Steps are tried from the smallest up (1, 2, 5, 10, 20, …), and the first that covers the
    // value in five steps wins. For 23, steps 1 and 2 reach only 5 and 10, but 5 reaches 25: the
    // top is 23 rounded up to a multiple of 5, which is 25.
    for (qint64 power = 1;; power *= 10) {
        for (const qint64 factor : {1, 2, 5}) {
            const qint64 step = factor * power;
            if (wanted <= 5 * step)
                return Scale {(wanted + step - 1) / step * step, step};
        }
    }
}

int ApplyHistoryChart::labelEvery(int days, qreal width, int labelWidth)
{
    if (days <= 0 || labelWidth <= 0)
        return 1;
    // Whole labels only, and at least one, which also keeps the division below valid when the plot
    // is narrower than a label.
    const int fit = qMax(1, int(width / labelWidth));
    // Rounded up, so the labels never outnumber the places. 30 days on 400 pixels with labels of
    // 45: 8 fit, (30 + 7) / 8 = 4, so every fourth day gets one.
    return qMax(1, (days + fit - 1) / fit);
}

QList<QDate> ApplyHistoryChart::labelledDays() const
{
    QList<QDate> labelled;
    if (!m_dayAxis)
        return labelled;
    const QStringList labels = m_dayAxis->categoriesLabels();
    for (const QDate& day : m_days) {
        if (labels.contains(day.toString(kDayFormat)))
            labelled.append(day);
    }
    return labelled;
}

void ApplyHistoryChart::setHighest(qint64 highest)
{
    const Scale scale = scaleFor(highest);
    m_countAxis->setRange(0, double(scale.top));
    // Both ends of the axis carry a tick, hence one more than the steps: top 25 with step 5 needs
    // 6.
    m_countAxis->setTickCount(int(scale.top / scale.step) + 1);
}

void ApplyHistoryChart::placeDayLabels()
{
    if (!m_dayAxis)
        return;
    const QFontMetrics metrics(m_dayAxis->labelsFont());
    // A label and a gap as wide as a digit pair.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00-0000"));
    const int every = labelEvery(int(m_days.size()), chart()->plotArea().width(), labelWidth);
    if (every == m_labelEvery)
        return;
    // Stored before the labels change: should that move the plot area and lead back here with the
    // same result, the check above ends it.
    m_labelEvery = every;
    const QStringList old = m_dayAxis->categoriesLabels();
    for (const QString& label : old)
        m_dayAxis->remove(label);
    // The newest day always has its label; the others count back from it.
    for (int i = 0; i < m_days.size(); ++i) {
        // With 10 days and every fourth labelled, the indexes 9, 5 and 1 get a label.
        if ((m_days.size() - 1 - i) % every == 0)
            m_dayAxis->append(m_days.at(i).toString(kDayFormat), i);
    }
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
    auto highestOf = [](const QList<qint64>& totals) {
        return totals.isEmpty() ? 0 : *std::max_element(totals.begin(), totals.end());
    };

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
        setHighest(highestOf(totals));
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
    chart->setTitle(m_days.isEmpty() ? QStringLiteral("暂无申请记录") : QString());
    chart->setTitleFont(smallFont(chart->titleFont(), 9));

    m_series = new QStackedBarSeries;
    QList<qint64> totals(m_days.size(), 0);
    for (const QString& state : qAsConst(states)) {
        auto* set = new QBarSet(stateLabel(state));
        set->setColor(stateColor(state));
        set->setBorderColor(stateColor(state).darker(120));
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
    chart->legend()->setVisible(!states.isEmpty());

    const QFont labels = smallFont(font(), 7);
    const QFont titles = smallFont(font(), 8);
    // Bars stand at 0, 1, 2, …; the labels are placed on those values, not one per bar.
    m_dayAxis = new QCategoryAxis;
    m_dayAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_dayAxis->setRange(-0.5, qMax<qsizetype>(m_days.size(), 1) - 0.5);
    m_dayAxis->setLabelsFont(labels);
    m_dayAxis->setGridLineVisible(false);
    m_dayAxis->setTitleText(QStringLiteral("日期"));
    m_dayAxis->setTitleFont(drawingFont(m_dayAxis->titleText(), titles));
    // Without a day the axis has no labels to stand under, and its title went to the corner.
    m_dayAxis->setTitleVisible(!m_days.isEmpty());
    m_labelEvery = 0;
    chart->addAxis(m_dayAxis, Qt::AlignBottom);
    m_series->attachAxis(m_dayAxis);

    m_countAxis = new QValueAxis;
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setLabelsFont(labels);
    m_countAxis->setTitleText(QStringLiteral("申请次数"));
    m_countAxis->setTitleFont(drawingFont(m_countAxis->titleText(), titles));
    setHighest(highestOf(totals));
    chart->addAxis(m_countAxis, Qt::AlignLeft);
    m_series->attachAxis(m_countAxis);
    placeDayLabels();
}
