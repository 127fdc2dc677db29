#include "grab/ApplyHistoryPage.h"

#include "config/ConfigValues.h"
#include "grab/ApplyHistoryChart.h"
#include "grab/ColumnFitter.h"
#include "history/ApplyHistoryExport.h"
#include "history/ApplyHistoryModel.h"
#include "kit/AppPaths.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/FileDialog.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kAllDays = QStringLiteral("全部日期");
const QString kAllStates = QStringLiteral("全部状态");
// New records during a run are shown in groups, not one repaint per apply.
constexpr int kLiveDelayMs = 400;

} // namespace

ApplyHistoryPage::ApplyHistoryPage(QWidget* parent)
    : QWidget(parent)
    , m_history(ApplyHistory::instance())
{
    // Opens the history file unless start-up did (moving records an older version kept with the
    // links); reads no record.
    m_history->open(ApplyHistory::pathBesideLinks());
    // Old records go after the window is up, on the writer's thread, a slice at a time.
    const int days = G_HISTORY_DAYS > 0 ? G_HISTORY_DAYS : ApplyHistory::kDefaultRetentionDays;
    // The history object is the timer's context and the lambda holds no page pointer, so the
    // clean-up runs even if the page is gone by then.
    QTimer::singleShot(kPruneDelayMs, m_history, [history = m_history, days] {
        history->removeOlderThan(days);
        history->addSortIndexes();
    });

    m_dayFilter = new QComboBox(this);
    m_dayFilter->setMinimumContentsLength(10);
    m_stateFilter = new QComboBox(this);
    m_stateFilter->setMinimumContentsLength(6);
    m_refreshButton = new QPushButton(QStringLiteral("刷新"), this);
    m_exportButton = new QPushButton(QStringLiteral("导出CSV"), this);
    G_COMMON->setupOkButton(m_refreshButton, QSize(72, 25));
    G_COMMON->setupOkButton(m_exportButton, QSize(72, 25));
    m_summary = new QLabel(this);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("日期："), this));
    filterRow->addWidget(m_dayFilter);
    filterRow->addSpacing(12);
    filterRow->addWidget(new QLabel(QStringLiteral("商品状态："), this));
    filterRow->addWidget(m_stateFilter);
    filterRow->addSpacing(12);
    filterRow->addWidget(m_refreshButton);
    filterRow->addWidget(m_exportButton);
    filterRow->addSpacing(12);
    filterRow->addWidget(m_summary, 1);

    m_model = new ApplyHistoryModel(m_history, this);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSortingEnabled(true);
    // Sorting is already enabled, so setting the indicator also sorts the model: newest records
    // first.
    m_view->horizontalHeader()->setSortIndicator(ColTime, Qt::DescendingOrder);
    m_view->horizontalHeader()->setFixedHeight(25);
    m_view->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section {background-color:rgb(169,208,241);color: black;font-weight:bold;color:rgb(40,40,40);}"));
    m_view->verticalHeader()->setDefaultSectionSize(22);
    // Fixed heights: the view never asks the model for every row to size them.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The whole width goes to the columns: the title and the link share what the others leave,
    // never narrower than their headers.
    const QList<int> widths = {140, 60, 80, 140, 80, 120, 80, 45, 200};
    for (int column = 0; column < ColumnCount; ++column)
        m_view->setColumnWidth(column, widths.at(column));
    new ColumnFitter(m_view, {widths, {ColApplyState}, {ColTitle, ColLink}, {120, 100}, true});

    m_chart = new ApplyHistoryChart(this);

    auto* box = new QGroupBox(QStringLiteral("申请记录"), this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 2, 4, 4);
    boxLayout->addLayout(filterRow);
    boxLayout->addWidget(m_chart);
    boxLayout->addWidget(m_view, 1);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(box);

    m_liveTimer = new QTimer(this);
    m_liveTimer->setSingleShot(true);
    m_liveTimer->setInterval(kLiveDelayMs);
    // The timer is single-shot and restarted by recordsWritten(), so a group of signals ends in
    // one refresh, 400 ms after the last of them.
    connect(m_liveTimer, &QTimer::timeout, this, [this] { refreshShown(true); });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == 0 && m_rowsStale) {
            // Cleared before the model changes, because new rows can move the scroll bar and call
            // this handler again.
            m_rowsStale = false;
            m_model->setFilter(currentFilter());
        }
    });

    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, m_view, &QTableView::scrollToTop);
    connect(m_dayFilter, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
    connect(m_stateFilter, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
    connect(m_refreshButton, &QPushButton::clicked, this, &ApplyHistoryPage::reload);
    connect(m_exportButton, &QPushButton::clicked, this, &ApplyHistoryPage::slotExport);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == ColLink)
            ExternalLinks::open(QUrl(index.data().toString().trimmed()));
    });
    connect(m_history, &ApplyHistory::written, this, &ApplyHistoryPage::recordsWritten);
    // Removed records change the counts, days and states just as new ones do, so both signals take
    // the same way.
    connect(m_history, &ApplyHistory::pruned, this, &ApplyHistoryPage::recordsWritten);
}

void ApplyHistoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // First shown, or records came while hidden: the cheap parts again, the first rows only.
    if (!m_loaded) {
        m_loaded = true;
        fillFilters();
        refreshShown(false);
    } else if (m_stale) {
        // Treated as live, so a user who comes back to the page finds the table where it was
        // scrolled to.
        refreshShown(true);
    }
}

void ApplyHistoryPage::recordsWritten()
{
    // Before the first show there is nothing to bring up to date; showEvent() will read everything
    // then.
    if (!m_loaded)
        return;
    if (isVisible())
        m_liveTimer->start();
    else
        m_stale = true;
}

void ApplyHistoryPage::reload()
{
    m_loaded = true;
    fillFilters();
    refreshShown(false);
}

ApplyFilter ApplyHistoryPage::currentFilter() const
{
    ApplyFilter filter;
    // The entry for all days carries no data, which converts to a null date and so sets no day.
    filter.day = m_dayFilter->currentData().toDate();
    // The index decides, not the data: the entry for records without a state carries an empty
    // text, which alone could not be told from the entry for all states. That choice sets noState;
    // the first entry leaves both fields as constructed.
    if (m_stateFilter->currentIndex() > 0) {
        filter.productState = m_stateFilter->currentData().toString();
        filter.noState = filter.productState.isEmpty();
    }
    return filter;
}

void ApplyHistoryPage::fillFilters()
{
    // The choice is remembered by its data, since new days or states shift the indexes.
    const QVariant day = m_dayFilter->currentData();
    const QVariant state = m_stateFilter->currentIndex() > 0 ? m_stateFilter->currentData() : QVariant();
    // Clearing and filling the boxes emits currentIndexChanged; the flag keeps filterChanged()
    // from refreshing with a half-filled box.
    m_filling = true;
    m_dayFilter->clear();
    m_dayFilter->addItem(kAllDays);
    for (const QDate& each : m_history->days())
        m_dayFilter->addItem(each.toString(QStringLiteral("yyyy-MM-dd")), each);
    const int dayIndex = day.isValid() ? m_dayFilter->findData(day) : 0;
    // findData() gives -1 for a day that is no longer there, and the choice falls back to all
    // days. The filter can thus change here without a signal being acted on, so a caller has to
    // refresh afterwards.
    m_dayFilter->setCurrentIndex(qMax(0, dayIndex));
    m_stateFilter->clear();
    m_stateFilter->addItem(kAllStates);
    // Records without a state are offered under the chart's name for them.
    for (const QString& each : m_history->productStates())
        m_stateFilter->addItem(ApplyHistoryChart::stateLabel(each), each);
    const int stateIndex = state.isValid() ? m_stateFilter->findData(state) : 0;
    m_stateFilter->setCurrentIndex(qMax(0, stateIndex));
    m_filling = false;
}

void ApplyHistoryPage::filterChanged()
{
    if (!m_filling && m_loaded)
        refreshShown(false);
}

void ApplyHistoryPage::refreshShown(bool live)
{
    m_stale = false;
    // New days or states may have come with the records.
    if (live
        && (m_dayFilter->count() - 1 != m_history->days().size()
            || m_stateFilter->count() - 1 != m_history->productStates().size()))
        fillFilters();
    const ApplyFilter filter = currentFilter();
    m_summary->setText(QStringLiteral("共 %1 条").arg(m_history->count(filter)));
    m_chart->setCounts(m_history->dayCounts(filter));
    // A user reading older rows keeps them; the newest come when the view is back at the top.
    m_rowsStale = live && m_view->verticalScrollBar()->value() > 0;
    if (!m_rowsStale)
        m_model->setFilter(filter);
    // Other rows: their start is at the top.
    if (!live)
        m_view->scrollToTop();
}

void ApplyHistoryPage::showNotice(const QString& text, const QString& color)
{
    // The message is rich text, so signs such as < in a path or an error must be escaped. Both
    // places are filled in one arg() call, so a "%1" inside the text stays as it is.
    G_COMMON->showMessageBox(QStringLiteral("提示"),
        QStringLiteral("<font color='%1' size=4><B>%2</B></font>").arg(color, text.toHtmlEscaped()), this);
}

bool ApplyHistoryPage::exportTo(const QString& path)
{
    const ApplyFilter filter = m_loaded ? currentFilter() : ApplyFilter();
    const qint64 total = m_history->count(filter);
    if (total == 0) {
        showNothingToExport();
        return false;
    }
    // The export reads and writes on its own thread; here only the dialog turns.
    ApplyHistoryExport job(m_history->path(), filter, m_model->orderBy(), path);

    // Shown only when the export takes longer than a second. Owned by the page: a page deleted
    // during the export takes it along, and nothing here touches either afterwards.
    QPointer<QProgressDialog> progress = new QProgressDialog(QStringLiteral("正在导出 %1 条申请记录…").arg(total),
        QStringLiteral("取消"), 0, int(qMin<qint64>(total, INT_MAX)), this);
    progress->setWindowTitle(QStringLiteral("导出申请记录"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(1000);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    QPointer<ApplyHistoryPage> self(this);
    QEventLoop loop;
    connect(progress, &QProgressDialog::canceled, &job, &ApplyHistoryExport::cancel);
    connect(this, &QObject::destroyed, &job, &ApplyHistoryExport::cancel);
    connect(&job, &ApplyHistoryExport::finished, &loop, &QEventLoop::quit);
    connect(&job, &ApplyHistoryExport::progress, &loop, [&](qint64 written) {
        if (!job.isCancelled() && progress)
            progress->setValue(int(qMin<qint64>(written, progress->maximum())));
        if (!job.isCancelled() && self)
            emit exportProgress(written, total);
        if (!self || !progress || progress->wasCanceled())
            job.cancel();
        job.acknowledge();
    });
    job.start();
    loop.exec();
    if (!self)
        return false;
    delete progress.data();
    if (!job.succeeded()) {
        if (job.error().isEmpty()) {
            qDebug() << "apply_log_export_cancelled";
            return false;
        }
        qDebug() << "apply_log_export_fail" << job.error() << job.systemError();
        showNotice(job.error(), QStringLiteral("red"));
        return false;
    }
    showNotice(QStringLiteral("已导出 %1 条申请记录到 %2").arg(job.written()).arg(QDir::toNativeSeparators(path)),
        QStringLiteral("green"));
    return true;
}

void ApplyHistoryPage::showNothingToExport()
{
    showNotice(QStringLiteral("没有可导出的申请记录。"), QStringLiteral("red"));
}

void ApplyHistoryPage::slotExport()
{
    // Said before the file is asked for: a file of a header alone is of no use.
    if (m_history->count(m_loaded ? currentFilter() : ApplyFilter()) == 0) {
        showNothingToExport();
        return;
    }
    const QString folder = AppPaths::saveFolder();
    const QString suggested
        = folder + QStringLiteral("/申请记录-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const QString path = FileDialog::getSaveFileName(
        this, QStringLiteral("导出申请记录"), suggested, QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    exportTo(path);
}
