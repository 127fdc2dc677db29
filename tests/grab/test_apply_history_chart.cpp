// The history chart: a colour per state that never changes between views, round steps on the count
// axis (an empty history too), day labels thinned so that ninety days still read, and axis titles.

#include "grab/ApplyHistoryChart.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QtTest>

namespace {

QList<ApplyHistory::DayCount> countsOf(const QDate& last, int days, const QStringList& states)
{
    QList<ApplyHistory::DayCount> counts;
    for (int d = days - 1; d >= 0; --d) {
        for (int s = 0; s < states.size(); ++s)
            counts.append({last.addDays(-d), states.at(s), qint64(1 + (d * 7 + s * 3) % 11)});
    }
    return counts;
}

// Distance of two colours as the eye roughly sees it (weighted RGB).
double distance(const QColor& a, const QColor& b)
{
    const double r = (a.red() + b.red()) / 2.0;
    const double dr = a.red() - b.red();
    const double dg = a.green() - b.green();
    const double db = a.blue() - b.blue();
    return std::sqrt((2 + r / 256) * dr * dr + 4 * dg * dg + (2 + (255 - r) / 256) * db * db);
}

// Where the chart draws `text` (whole), in scene coordinates; null when it draws it nowhere.
QRectF drawnAt(const ApplyHistoryChart& chart, const QString& text)
{
    for (QGraphicsItem* item : chart.scene()->items()) {
        const auto* textItem = dynamic_cast<QGraphicsTextItem*>(item);
        if (textItem && textItem->isVisible() && textItem->toPlainText() == text)
            return textItem->sceneBoundingRect();
    }
    return QRectF();
}

const QStringList kStates
    = {QStringLiteral("已抢购"), QStringLiteral("还有机会"), QStringLiteral("即将上线"), QStringLiteral("活动结束"),
        QString(), QStringLiteral("抢购中"), QStringLiteral("我要抢购"), QStringLiteral("无法打开")};

} // namespace

class TestApplyHistoryChart : public QObject
{
    Q_OBJECT

private slots:
    void countAxisHasRoundSteps_data()
    {
        QTest::addColumn<qint64>("highest");
        QTest::addColumn<qint64>("top");
        QTest::addColumn<qint64>("step");
        QTest::newRow("empty") << qint64(0) << qint64(1) << qint64(1);
        QTest::newRow("one") << qint64(1) << qint64(1) << qint64(1);
        QTest::newRow("five") << qint64(5) << qint64(5) << qint64(1);
        QTest::newRow("six") << qint64(6) << qint64(6) << qint64(2);
        QTest::newRow("eleven") << qint64(11) << qint64(15) << qint64(5);
        QTest::newRow("230") << qint64(230) << qint64(250) << qint64(50);
        QTest::newRow("307") << qint64(307) << qint64(400) << qint64(100);
        QTest::newRow("round") << qint64(1000) << qint64(1000) << qint64(200);
        QTest::newRow("million") << qint64(1000001) << qint64(1500000) << qint64(500000);
    }

    void countAxisHasRoundSteps()
    {
        QFETCH(qint64, highest);
        QFETCH(qint64, top);
        QFETCH(qint64, step);
        const ApplyHistoryChart::Scale scale = ApplyHistoryChart::scaleFor(highest);
        QCOMPARE(scale.top, top);
        QCOMPARE(scale.step, step);

        // The axis the chart shows: whole steps from 0 to the top.
        ApplyHistoryChart chart;
        chart.setCounts({{QDate(2026, 3, 1), QStringLiteral("已抢购"), highest}});
        QCOMPARE(chart.countAxis()->min(), 0.0);
        QCOMPARE(chart.countAxis()->max(), double(top));
        QCOMPARE(chart.countAxis()->tickCount(), int(top / step) + 1);
    }

    // No records: one step (0 and 1, not 0,0,0,0,1), a title that says so, no legend, and no day
    // title (without days it went to the top-left corner). The count axis's title is drawn whole
    // (where the program's font has no Chinese it was cut to "⋮"), as both titles are with days.
    void emptyHistoryIsDrawnAsEmpty()
    {
        ApplyHistoryChart chart;
        chart.resize(900, 200);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.setCounts({});
        QCOMPARE(chart.countAxis()->tickCount(), 2);
        QCOMPARE(chart.countAxis()->max(), 1.0);
        QCOMPARE(chart.chart()->title(), QStringLiteral("暂无申请记录"));
        QVERIFY(!chart.chart()->legend()->isVisible());
        QVERIFY(chart.days().isEmpty());
        QTRY_VERIFY(!drawnAt(chart, QStringLiteral("申请次数")).isNull());
        QVERIFY(drawnAt(chart, QStringLiteral("日期")).isNull());

        chart.setCounts(countsOf(QDate(2026, 3, 1), 3, {QStringLiteral("已抢购")}));
        QVERIFY(chart.chart()->title().isEmpty());
        QVERIFY(chart.chart()->legend()->isVisible());
        QCOMPARE(chart.dayAxis()->titleText(), QStringLiteral("日期"));
        QCOMPARE(chart.countAxis()->titleText(), QStringLiteral("申请次数"));
        QTRY_VERIFY(!drawnAt(chart, QStringLiteral("日期")).isNull());
        const QRectF plot = chart.chart()->plotArea();
        // Under the bars, and the count title left of them.
        QVERIFY(drawnAt(chart, QStringLiteral("日期")).top() >= plot.bottom());
        const QRectF countTitle = drawnAt(chart, QStringLiteral("申请次数"));
        QVERIFY(!countTitle.isNull());
        QVERIFY(countTitle.right() <= plot.left());
    }

    // "已抢购" is red, every other state is clearly apart from it and from each other, and a
    // state has the same colour whatever else the view shows.
    void eachStateKeepsItsOwnColour()
    {
        const QColor won = ApplyHistoryChart::stateColor(QStringLiteral("已抢购"));
        QVERIFY(won.red() > 180 && won.green() < 80 && won.blue() < 80);
        for (int i = 0; i < kStates.size(); ++i) {
            for (int j = i + 1; j < kStates.size(); ++j) {
                const double apart = distance(
                    ApplyHistoryChart::stateColor(kStates.at(i)), ApplyHistoryChart::stateColor(kStates.at(j)));
                QVERIFY2(apart > 150, qPrintable(kStates.at(i) + QLatin1Char('/') + kStates.at(j)));
            }
        }
        QVERIFY(distance(ApplyHistoryChart::stateColor(QStringLiteral("还有机会")), won) > 300);
        // A state no table names still has one colour, the same every time.
        QCOMPARE(ApplyHistoryChart::stateColor(QStringLiteral("别的状态")),
            ApplyHistoryChart::stateColor(QStringLiteral("别的状态")));

        auto colours = [](ApplyHistoryChart& chart) {
            QHash<QString, QColor> byLabel;
            for (QBarSet* set : chart.series()->barSets())
                byLabel.insert(set->label(), set->color());
            return byLabel;
        };
        ApplyHistoryChart chart;
        chart.setCounts(countsOf(QDate(2026, 3, 1), 4, {QStringLiteral("已抢购"), QStringLiteral("还有机会")}));
        const QHash<QString, QColor> first = colours(chart);
        chart.setCounts(
            countsOf(QDate(2026, 3, 1), 2, {QStringLiteral("活动结束"), QStringLiteral("还有机会"), QString()}));
        const QHash<QString, QColor> second = colours(chart);
        QCOMPARE(second.value(QStringLiteral("还有机会")), first.value(QStringLiteral("还有机会")));
        QCOMPARE(first.value(QStringLiteral("已抢购")), won);
        QCOMPARE(second.value(QStringLiteral("未写状态")), ApplyHistoryChart::stateColor(QString()));
        QCOMPARE(chart.series()->barSets().size(), 3);
    }

    // Every state the history can hold at once, in the chart as wide as the history tab gives it at
    // the window's least size and at the chart's least height: each legend entry is shown whole
    // (QtCharts cuts a label that does not fit, or leaves out an entry with no room).
    void legendShowsEveryStateWhole()
    {
        ApplyHistoryChart chart;
        chart.resize(1000, chart.minimumHeight());
        chart.setCounts(countsOf(QDate(2026, 3, 1), 30, kStates));
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTest::qWait(50);
        QStringList labels;
        for (QLegendMarker* marker : chart.chart()->legend()->markers())
            labels << marker->label();
        QCOMPARE(labels.size(), kStates.size());
        // The legend scrolls what has no room out of its own rectangle.
        const QRectF legend = chart.chart()->legend()->sceneBoundingRect().adjusted(-1, -1, 1, 1);
        QStringList shown;
        for (QGraphicsItem* item : chart.scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text && text->isVisible() && legend.contains(text->sceneBoundingRect()))
                shown << text->toPlainText();
        }
        for (const QString& label : qAsConst(labels))
            QVERIFY2(shown.contains(label), qPrintable(label + QStringLiteral(" not whole in: ") + shown.join(" | ")));
    }

    // Ninety days in a window 1280 wide: as many labels as fit, apart by at least their width, the
    // newest day always labelled. A few days: every one.
    void dayLabelsAreThinnedToFit_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("all");
        QTest::newRow("ninety days") << 90 << 1260 << false;
        QTest::newRow("ninety days, narrow") << 90 << 700 << false;
        QTest::newRow("a week") << 7 << 1260 << true;
        QTest::newRow("one day") << 1 << 1260 << true;
    }

    void dayLabelsAreThinnedToFit()
    {
        QFETCH(int, days);
        QFETCH(int, width);
        QFETCH(bool, all);
        const QDate last(2026, 3, 31);
        ApplyHistoryChart chart;
        chart.resize(width, 200);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.setCounts(countsOf(last, days, kStates.mid(0, 5)));
        QTRY_VERIFY(chart.chart()->plotArea().width() > 0);
        QTRY_VERIFY(!chart.labelledDays().isEmpty());
        const QList<QDate> labelled = chart.labelledDays();
        QCOMPARE(labelled.last(), last);
        if (all) {
            QCOMPARE(labelled, chart.days());
            return;
        }
        QVERIFY(labelled.size() > 5);
        QVERIFY(labelled.size() < days);
        const qreal perDay = chart.chart()->plotArea().width() / days;
        const QFontMetrics metrics(chart.dayAxis()->labelsFont());
        const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00-00"));
        for (int i = 1; i < labelled.size(); ++i)
            QVERIFY(labelled.at(i - 1).daysTo(labelled.at(i)) * perDay > labelWidth);
        // The labels lie level: none is turned on its side.
        QCOMPARE(chart.dayAxis()->labelsAngle(), 0);
    }
};

QTEST_MAIN(TestApplyHistoryChart)
#include "test_apply_history_chart.moc"
