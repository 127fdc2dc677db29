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
#include "run/AccountApplies.h"
#include "run/GrabRunFollower.h"
#include "run/GrabRunLock.h"
#include "run/PhoneNotices.h"
#include "run/RunNotices.h"
#include "run/ScheduledStart.h"
#include "run/SiteClock.h"
#include "run/SiteOutage.h"
#include "run/TimedStart.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <utility>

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
        {setup.widths, states, {column(Field::Title), column(Field::Link), column(Field::ImageLink)}, {100, 50, 50},
            false, {ColumnFitter::applyStateTexts(), ColumnFitter::productStateTexts()}, true});
    connect(m_table, &QTableView::doubleClicked, this, &GrabTab::slotTableDoubleClicked);
    connect(m_table, &QTableView::clicked, this, &GrabTab::slotTableClicked);

    m_grabButton = new QPushButton(QStringLiteral("抢购"), this);
    m_pauseButton = new QPushButton(QStringLiteral("暂停"), this);
    m_jianLouCheck = new QCheckBox(QStringLiteral("开启待追加"), this);
    connect(m_pauseButton, &QPushButton::clicked, this, &GrabTab::slotPause);
    m_timedStart = new TimedStartBar(m_grabButton, this);
    m_timedStart->setStartCheck([this] { return startProblem(); });

    m_rules = setup.rules(m_model);
    m_applies = new AccountApplies(this);
    m_run = new GrabRunEngine(setup.runName, m_rules.get(), m_model, m_applies, this);
    m_runStatus = new RunStatusPanel(m_table, m_model, setup.rowWord, this);
    m_follower = new GrabRunFollower(m_run, setup.tabText, this);
    // The tab's own state first: the panel and the follower see the controls as the run left them.
    connect(m_run, &GrabRunEngine::runStarted, this, &GrabTab::runStarts);
    connect(m_run, &GrabRunEngine::runEnded, this, &GrabTab::runEnds);
    connect(m_run, &GrabRunEngine::startFailed, this, [this](const QString& why) { showNotice(why); });
    connect(m_run, &GrabRunEngine::runStarted, m_runStatus, &RunStatusPanel::runStarted);
    connect(m_run, &GrabRunEngine::passStarted, m_runStatus, &RunStatusPanel::passStarted);
    connect(m_run, &GrabRunEngine::rowApplying, m_runStatus,
        [this](const QPersistentModelIndex& row, const QString&) { m_runStatus->rowApplying(row); });
    connect(m_run, &GrabRunEngine::runEnded, m_runStatus, [this](GrabRunEngine::EndReason reason) {
        m_runStatus->runEnded(reason == GrabRunEngine::Paused, GrabRunFollower::endReasonText(reason));
    });
    connect(m_follower, &GrabRunFollower::notice, m_runStatus, &RunStatusPanel::showNotice);
    connect(m_run->siteOutage(), &SiteOutage::waiting, m_runStatus, &RunStatusPanel::siteWaiting);
    connect(m_run->siteOutage(), &SiteOutage::ended, m_runStatus,
        [this](const QDateTime&, const QDateTime&, const QString&, bool siteBack) {
            if (siteBack)
                m_runStatus->siteBack();
        });

    connect(m_timedStart, &TimedStartBar::notice, m_runStatus, &RunStatusPanel::showNotice);
    // The apply pages get ready a few seconds before a timed or daily start.
    connect(m_timedStart->countdown(), &TimedStart::dueSoon, m_applies, &ApplyService::prepare);
    connect(m_timedStart->schedule(), &ScheduledStart::dueSoon, m_applies, &ApplyService::prepare);
    connect(m_timedStart, &TimedStartBar::scheduledStarting, this, &GrabTab::scheduledStarting);
    connect(m_timedStart, &TimedStartBar::scheduledStartFailed, this, &GrabTab::scheduledStartFailed);
    connect(m_timedStart, &TimedStartBar::timedStartMissed, this, &GrabTab::timedStartMissed);
    // New rows or ticks may be what a daily start that is not ready yet waits for.
    connect(m_model, &QAbstractItemModel::rowsInserted, m_timedStart, &TimedStartBar::rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, m_timedStart, &TimedStartBar::rowsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, m_timedStart, &TimedStartBar::rowsChanged);
    connect(m_run, &GrabRunEngine::limitReached, this, [this](const QString& why) {
        m_follower->pausingFor(why);
        m_runStatus->showNotice(why);
    });
    m_timedStart->setScheduleKey(
        setup.runName == QLatin1String("enum") ? Settings::EnumSchedule : Settings::ZiSchedule);

    // The other tab's run drives the same browsers: no run of ours meanwhile.
    connect(GrabRunLock::instance(), &GrabRunLock::activeRunChanged, this, [this] {
        if (!m_run->isRunning())
            updateGrabButton();
    });
    updateGrabButton();
}

GrabTab::~GrabTab()
{
    // A run still going ends while the tab is whole: its end and the run lock's news reach this
    // tab's handlers, which the base destructor would outlive.
    disconnect(m_run, nullptr, this, nullptr);
    delete m_run;
    m_run = nullptr;
}

void GrabTab::updateGrabButton()
{
    m_grabButton->setEnabled(!m_run->isRunning() && !GrabRunLock::instance()->heldByOther(m_run));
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

QString GrabTab::loginProblem() const
{
    const ApplyService::Login login = m_applies->login();
    return login == ApplyService::Login::Ready || login == ApplyService::Login::LoggingIn
        ? QString()
        : QStringLiteral("请先登录，再抢购。");
}

void GrabTab::startRun()
{
    const QString problem = startProblem();
    if (!problem.isEmpty()) {
        showNotice(problem);
        return;
    }
    if (m_run->start() == GrabRunEngine::Start::WaitingForLogin) {
        m_grabButton->setEnabled(false);
        m_runStatus->showNotice(QStringLiteral("正在等待登录完成，登录后开始抢购…"));
    }
}

void GrabTab::runStarts()
{
    m_scheduledRun = std::exchange(m_scheduledPending, false);
    setRunControls(true);
    updateGrabButton();
}

void GrabTab::runEnds()
{
    m_scheduledRun = false;
    setRunControls(false);
    updateGrabButton();
}

void GrabTab::slotPause()
{
    // A countdown going on is what the pause button stops first.
    if (m_timedStart->cancelIfActive())
        return;
    // A start that waits for a login is dropped.
    if (m_run->isWaitingForLogin()) {
        m_run->cancelStart();
        updateGrabButton();
        return;
    }
    // While a run goes on it can always be paused, also after its rows were removed.
    if (m_model->rowCount() == 0 && !m_run->isRunning()) {
        showNotice(QStringLiteral("表中没有商品信息,无需暂停。"));
        return;
    }
    // The run holds while the question is open: no product is started meanwhile. Only a run that
    // goes on can be paused: a request without one would end the next run at once.
    QPointer<GrabRunEngine> run(m_run);
    run->holdForQuestion();
    MessageBoxes::ask(QStringLiteral("提示"), m_pauseQuestion, nullptr, [run](bool yes) {
        if (!run)
            return;
        if (yes)
            run->requestPause();
        run->releaseQuestion();
    });
}

void GrabTab::pauseRunNow()
{
    m_run->requestPause();
}

void GrabTab::scheduledStarting(qint64 startSiteMs)
{
    recordScheduledStart(startSiteMs, scheduledStartState(), QString());
    m_scheduledPending = true;
    const DailySchedule schedule = m_timedStart->schedule()->schedule();
    m_run->setLimitsForNextRun({schedule.stopAfterPasses, schedule.stopAfterMinutes});
    // The click returns at once; a start that waits for a login keeps the mark until it starts.
    m_grabButton->click();
    if (!m_run->isWaitingForLogin()) {
        m_scheduledPending = false;
        m_run->setLimitsForNextRun({});
    }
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

void GrabTab::timedStartMissed(const QString& why)
{
    qDebug().noquote() << "timed_start_failed" << why;
    m_runStatus->showNotice(QStringLiteral("定时抢购没有开始：%1").arg(why));
    ApplyRecord record;
    record.title = QStringLiteral("定时抢购 %1（网站时间）")
                       .arg(m_timedStart->countdown()->target().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    record.caption = why;
    record.productState = timedStartFailedState();
    record.account = m_applies->account();
    m_follower->recorder()->record(record);
    RunNotices::timedStartFailed(m_tabText, why);
    PhoneNotices::instance()->timedStartFailed(m_tabText, why);
}

void GrabTab::recordScheduledStart(qint64 startSiteMs, const QString& state, const QString& why)
{
    ApplyRecord record;
    record.title
        = QStringLiteral("每日定时抢购 %1（网站时间）")
              .arg(QDateTime::fromMSecsSinceEpoch(startSiteMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    record.caption = why;
    record.productState = state;
    record.account = m_applies->account();
    m_follower->recorder()->record(record);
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
