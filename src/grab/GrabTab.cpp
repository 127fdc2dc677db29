#include "grab/GrabTab.h"

#include "config/Settings.h"
#include "grab/ColumnFitter.h"
#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "history/ApplyHistory.h"
#include "kit/Clock.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/FetchQueue.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunFollower.h"
#include "run/GrabRunLock.h"
#include "run/PhoneNotices.h"
#include "run/RunNotices.h"
#include "run/ScheduledStart.h"
#include "run/SiteClock.h"
#include "run/SiteOutage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

using Field = ProductRowModel::Field;

GrabTab::GrabTab(const Setup& setup, QWidget* parent)
    : QWidget(parent)
    , m_fetches(G_COMMON->fetchQueue())
    , m_pauseQuestion(setup.pauseQuestion)
    , m_tabText(setup.tabText)
{
    m_model = new ProductRowModel(setup.columns, setup.titles, this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    ProductTable::setup(m_table, setup.widths, column(Field::Thumbnail));
    const QList<int> states = {column(Field::ApplyState), column(Field::ProductState)};
    ProductTable::showFullStateTexts(m_table, states);
    new ColumnFitter(m_table,
        {setup.widths, states, {column(Field::Title), column(Field::Link), column(Field::ImageLink)}, {100, 70, 60}});
    connect(m_table, &QTableView::doubleClicked, this, &GrabTab::slotTableDoubleClicked);
    connect(m_table, &QTableView::clicked, this, &GrabTab::slotTableClicked);

    m_grabButton = new QPushButton(QStringLiteral("抢购"), this);
    m_pauseButton = new QPushButton(QStringLiteral("暂停"), this);
    m_jianLouCheck = new QCheckBox(QStringLiteral("开启待追加"), this);
    connect(m_pauseButton, &QPushButton::clicked, this, &GrabTab::slotPause);
    m_timedStart = new TimedStartBar(m_grabButton, this);
    m_timedStart->setStartCheck([this] { return startProblem(); });

    m_run = new GrabRunCoordinator(setup.runName, this, m_model, this);
    m_runStatus = new RunStatusPanel(m_table, m_model, setup.rowWord, this);
    m_follower = new GrabRunFollower(m_run, setup.tabText, this);
    connect(m_run, &GrabRunCoordinator::runStarted, m_runStatus, &RunStatusPanel::runStarted);
    connect(m_run, &GrabRunCoordinator::passStarted, m_runStatus, &RunStatusPanel::passStarted);
    connect(m_run, &GrabRunCoordinator::rowApplying, m_runStatus,
        [this](const QPersistentModelIndex& row, const QString&) { m_runStatus->rowApplying(row); });
    connect(m_run, &GrabRunCoordinator::runEnded, m_runStatus, [this](GrabRunCoordinator::EndReason reason) {
        m_runStatus->runEnded(reason == GrabRunCoordinator::Paused, GrabRunFollower::endReasonText(reason));
    });
    connect(m_follower, &GrabRunFollower::notice, m_runStatus, &RunStatusPanel::showNotice);
    connect(m_run->siteOutage(), &SiteOutage::waiting, m_runStatus, &RunStatusPanel::siteWaiting);
    connect(m_run->siteOutage(), &SiteOutage::ended, m_runStatus,
        [this](const QDateTime&, const QDateTime&, const QString&, bool siteBack) {
            if (siteBack)
                m_runStatus->siteBack();
        });

    connect(m_timedStart, &TimedStartBar::notice, m_runStatus, &RunStatusPanel::showNotice);
    connect(m_timedStart, &TimedStartBar::scheduledStarting, this, &GrabTab::scheduledStarting);
    connect(m_timedStart, &TimedStartBar::scheduledStartFailed, this, &GrabTab::scheduledStartFailed);
    m_limitWatch = new QTimer(this);
    m_limitWatch->setInterval(1000);
    connect(m_limitWatch, &QTimer::timeout, this, [this] { checkScheduleLimits(m_pass); });
    connect(m_run, &GrabRunCoordinator::passStarted, this, [this](int pass, int) {
        m_pass = pass;
        checkScheduleLimits(pass);
    });
    m_timedStart->setScheduleKey(
        setup.runName == QLatin1String("enum") ? Settings::EnumSchedule : Settings::ZiSchedule);

    // The other tab's run drives the same browsers: no run of ours meanwhile.
    connect(GrabRunLock::instance(), &GrabRunLock::activeRunChanged, this, [this] {
        if (!m_running)
            updateGrabButton();
    });
    updateGrabButton();
}

GrabTab::~GrabTab()
{
    // A run still going (the tab closed during one of its waits) ends while the tab is whole: its
    // end and the run lock's news reach this tab's handlers, which the base destructor would outlive.
    delete m_run;
    m_run = nullptr;
}

void GrabTab::updateGrabButton()
{
    m_grabButton->setEnabled(!m_running && !GrabRunLock::instance()->heldByOther(m_run));
}

void GrabTab::showNotice(const QString& text, int size)
{
    // Shown, not waited for: a notice of one tab must not hold the other tab's run while it is open.
    MessageBoxes::inform(QStringLiteral("提示"),
        QStringLiteral("<font color='red' size=%1><B>%2</B></font>").arg(QString::number(size), text), this);
}

void GrabTab::storeJianLou(int state, Settings::Key key)
{
    if (state != Qt::Unchecked && state != Qt::Checked)
        return;
    Settings::instance().set(key, state == Qt::Checked ? 1 : 0);
}

StateText GrabTab::resultState(const QString& text)
{
    return {text, ProductRowModel::resultColour(), true, QString()};
}

void GrabTab::startRun()
{
    const QString problem = startProblem();
    if (!problem.isEmpty()) {
        showNotice(problem);
        return;
    }
    m_run->run();
}

void GrabTab::runStarts()
{
    // A pause asked for before this run is not this run's.
    m_pauseRequested = false;
    m_running = true;
    m_pass = 0;
    m_scheduledRun = m_scheduledPending;
    if (m_scheduledRun) {
        m_scheduledRunStartMs = Clock::nowMs();
        m_limitWatch->start();
    }
    setRunControls(true);
    updateGrabButton();
}

void GrabTab::runEnds(int reason)
{
    m_pauseRequested = false;
    m_running = false;
    m_scheduledRun = false;
    m_limitWatch->stop();
    setRunControls(false);
    updateGrabButton();
    runEndedBy(reason);
}

void GrabTab::slotPause()
{
    // A countdown going on is what the pause button stops first.
    if (m_timedStart->cancelIfActive())
        return;
    // While a run goes on it can always be paused, also after its rows were removed.
    if (m_model->rowCount() == 0 && !m_running) {
        showNotice(QStringLiteral("表中没有商品信息,无需暂停。"));
        return;
    }
    // Only a run that goes on can be paused: a request without one would end the next run at once.
    if (MessageBoxes::question(QStringLiteral("提示"), m_pauseQuestion, nullptr) && m_running)
        m_pauseRequested = true;
}

void GrabTab::pauseRunNow()
{
    if (m_running)
        m_pauseRequested = true;
}

void GrabTab::scheduledStarting(qint64 startSiteMs)
{
    recordScheduledStart(startSiteMs, scheduledStartState(), QString());
    m_scheduledPending = true;
    QPointer<GrabTab> self(this);
    // The run lives inside this click until it ends.
    m_grabButton->click();
    if (self)
        m_scheduledPending = false;
}

void GrabTab::scheduledStartFailed(qint64 startSiteMs, const QString& why)
{
    const QString text = QStringLiteral("每日定时抢购没有开始：%1").arg(why);
    qDebug().noquote() << "schedule_start_failed" << why;
    m_runStatus->showNotice(text);
    recordScheduledStart(startSiteMs, scheduledStartFailedState(), why);
    RunNotices::scheduledStartFailed(m_tabText, why);
    PhoneNotices::instance()->scheduledStartFailed(m_tabText, why);
}

void GrabTab::recordScheduledStart(qint64 startSiteMs, const QString& state, const QString& why)
{
    ApplyRecord record;
    record.title
        = QStringLiteral("每日定时抢购 %1（网站时间）")
              .arg(QDateTime::fromMSecsSinceEpoch(startSiteMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    record.caption = why;
    record.productState = state;
    m_follower->recorder()->record(record);
}

void GrabTab::checkScheduleLimits(int pass)
{
    if (!m_scheduledRun || !m_running || m_pauseRequested)
        return;
    const DailySchedule schedule = m_timedStart->schedule()->schedule();
    if (schedule.stopAfterPasses > 0 && pass > schedule.stopAfterPasses) {
        stopScheduledRun(QStringLiteral("每日定时抢购已运行 %1 轮，已停止").arg(schedule.stopAfterPasses));
        return;
    }
    const qint64 ranMs = Clock::nowMs() - m_scheduledRunStartMs;
    if (schedule.stopAfterMinutes > 0 && ranMs >= qint64(schedule.stopAfterMinutes) * 60000)
        stopScheduledRun(QStringLiteral("每日定时抢购已运行 %1 分钟，已停止").arg(schedule.stopAfterMinutes));
}

void GrabTab::stopScheduledRun(const QString& why)
{
    qDebug().noquote() << "schedule_run_limit" << why;
    m_follower->pausingFor(why);
    m_runStatus->showNotice(why);
    m_pauseRequested = true;
}

void GrabTab::slotTableDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const Field field = m_model->fieldAt(index.column());
    if (field != Field::Link && field != Field::ImageLink)
        return;
    ExternalLinks::open(QUrl(index.data().toString().trimmed()));
}

void GrabTab::slotTableClicked(const QModelIndex& index)
{
    if (!index.isValid() || m_model->fieldAt(index.column()) != Field::Thumbnail)
        return;
    const QString imageLink = m_model->row(index.row()).imageLink;
    // Fetched through the queue: the window stays live, and another click opens another preview.
    auto show = [](const QByteArray& bytes) {
        QPixmap picture;
        picture.loadFromData(bytes);
        ProductTable::showPreview(picture);
    };
    if (imageLink.isEmpty()) {
        show(QByteArray());
        return;
    }
    m_fetches->get(imageLink, [show](const FetchResult& picture) { show(picture.body); });
}

std::function<void(const QByteArray&)> GrabTab::thumbnailSetter(const QPersistentModelIndex& row) const
{
    QPointer<ProductRowModel> model(m_model);
    return [model, row](const QByteArray& bytes) {
        if (model)
            model->updateRow(
                row, [&bytes](ProductRow& product) { product.thumbnail = ProductRowModel::cellThumbnail(bytes); });
    };
}

std::function<bool()> GrabTab::rowWanted(const QPersistentModelIndex& row) const
{
    QPointer<ProductRowModel> model(m_model);
    return [model, row] { return model && model->rowOf(row) >= 0; };
}

void GrabTab::fetchThumbnail(const QPersistentModelIndex& row, const QString& imageLink)
{
    const auto take = thumbnailSetter(row);
    m_fetches->get(
        imageLink, [take](const FetchResult& picture) { take(picture.body); }, rowWanted(row));
}
