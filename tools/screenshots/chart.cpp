// Takes the picture of the history chart: ninety days of records in five product states, written
// into a real history file in a temporary folder, drawn at the width the tab has at 1280 x 800.

#include "grab/ApplyHistoryChart.h"
#include "history/ApplyHistory.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qCritical("usage: korvel-chart-screenshot <output folder>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir dir;
    ApplyHistory history;
    if (!dir.isValid() || !history.open(dir.filePath(ApplyHistory::fileName()))) {
        qCritical("no history file");
        return 1;
    }
    const QStringList states = {QStringLiteral("已抢购"), QStringLiteral("还有机会"), QStringLiteral("即将上线"),
        QStringLiteral("活动结束"), QString()};
    QList<ApplyRecord> records;
    const QDate today = QDate::currentDate();
    for (int day = 89; day >= 0; --day) {
        // A busier week now and then, so the days differ as they do in use.
        const int perDay = 20 + (day * 37) % 60 + (day % 7 == 0 ? 80 : 0);
        for (int i = 0; i < perDay; ++i) {
            ApplyRecord record;
            record.time = QDateTime(today.addDays(-day), QTime(8 + i % 12, i % 60));
            record.account = QStringLiteral("demo");
            record.tab = QStringLiteral("枚举抢购");
            record.title = QStringLiteral("演示商品 %1").arg(i);
            const int pick = (i * 7 + day) % 20;
            record.productState = states.at(pick < 2 ? 0 : pick < 9 ? 1 : pick < 13 ? 2 : pick < 17 ? 3 : 4);
            record.pass = 1;
            records << record;
        }
    }
    if (!ApplyHistoryStore(history.database()).addAll(records)) {
        qCritical("the records could not be written");
        return 1;
    }

    ApplyHistoryChart chart;
    chart.resize(1256, 200);
    chart.setCounts(history.dayCounts(ApplyFilter()));
    chart.show();
    // Two turns of the event loop: the chart lays out, then places its day labels to the width.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString file = out + QStringLiteral("/history-chart-90-days.png");
    const bool saved = chart.grab().save(file);
    qInfo().noquote() << (saved ? "saved" : "could not save") << file;
    return saved ? 0 : 1;
}
