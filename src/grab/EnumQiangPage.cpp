/*
 * Runs a grab tab whose rows are collected from the site's product list pages, and can keep those
 * rows in a folder between sessions. collectRange() builds the page addresses and starts the
 * collector, takeListPage() turns each whole page into table rows, and collectionEnded() closes
 * the collection and calls the callback stored at its start. The collect button and the daily
 * start share this path and differ in their callbacks. m_collection holds the choices and product
 * count of the current collection, m_collectionDone its callback, so one collection runs at a
 * time.
 */
#include "grab/EnumQiangPage.h"

#include "config/ConfigValues.h"
#include "grab/DailyScheduleEdit.h"
#include "grab/ListChoiceBoxes.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "kit/AppPaths.h"
#include "kit/AppShutdown.h"
#include "kit/Clock.h"
#include "kit/CommonKor.h"
#include "kit/FetchQueue.h"
#include "kit/MessageBoxes.h"
#include "run/EnumRowStore.h"
#include "run/EnumRunRules.h"
#include "run/ListPageCollector.h"
#include "run/ListPageIntake.h"
#include "site/ListUrls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

using Field = ProductRowModel::Field;

namespace {

// Made without a parent: the layout it is put into gives it to the box.
QPushButton* okButton(const QString& text, const QSize& size)
{
    auto* button = new QPushButton(text);
    G_COMMON->setupOkButton(button, size);
    return button;
}

} // namespace

QString EnumQiangPage::Entry::text() const
{
    // An invalid handle is written as -1, so a valid one at row 3 gives "3^^" and the link, an
    // invalid one "-1^^" and the link.
    return QString::number(row.isValid() ? row.row() : -1) + QStringLiteral("^^") + link;
}

EnumQiangPage::EnumQiangPage(QWidget* parent)
    : GrabTab({QStringLiteral("enum"), QStringLiteral("枚举抢购"), ProductRowModel::allFields(),
                  {135, 50, 64, 60, 65, 65, 65, 165, 165}, ProductRowModel::Titles::Checkable,
                  QStringLiteral("勾选 %1 个商品"), QStringLiteral("是否暂停所有枚举抢购？"),
                  [](const ProductRowModel* model) { return std::make_unique<EnumRunRules>(model); }},
        parent)
    , m_sortKey(QStringLiteral("default"))
    , m_sortOrder(QStringLiteral("asc"))
    , m_categoryCode(QStringLiteral("list"))
{
    // Made before buildGrabBox() runs, which connects the progress label to it.
    m_collector = new ListPageCollector(fetches(), this);
    connect(m_collector, &ListPageCollector::pageReady, this, &EnumQiangPage::takeListPage);
    connect(m_collector, &ListPageCollector::finished, this, &EnumQiangPage::collectionEnded);
    // A collection that runs out and one that is stopped end in the same slot, so the waiting
    // callback is answered either way.
    connect(m_collector, &ListPageCollector::stopped, this, &EnumQiangPage::collectionEnded);

    m_choices = new ListChoiceBoxes(this);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(0);
    // Also creates the collect button and the progress label, which is placed below the table
    // further down.
    rightColumn->addWidget(buildGrabBox());
    rightColumn->addWidget(m_choices);
    // Maximised, the room left goes below the boxes rather than between their rows.
    rightColumn->addStretch(1);
    for (QComboBox* combo : m_choices->orderCombos())
        connect(combo, &QComboBox::currentIndexChanged, this, &EnumQiangPage::slotPaixuComobo);
    connect(m_choices->sortGroup(), &QButtonGroup::idClicked, this, &EnumQiangPage::slotPaixuRadioClick);
    connect(m_choices->categoryGroup(), &QButtonGroup::idClicked, this, &EnumQiangPage::slotFenLeiClick);

    auto* mainBox = new QGroupBox(QStringLiteral("枚举抢购"), this);
    auto* boxLayout = new QHBoxLayout(mainBox);
    boxLayout->setContentsMargins(4, 2, 4, 4);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_progressLabel, 2);
    statusRow->addWidget(timedStartBar()->countdownLabel(), 3);
    statusRow->addWidget(timedStartBar()->clockLabel(), 3);
    statusRow->addWidget(runStatusPanel(), 3);
    // The daily start: "每天" and when it comes next, its days and limits while it is on.
    auto* dailyRow = new QHBoxLayout;
    dailyRow->addWidget(timedStartBar()->dailyCheckBox());
    dailyRow->addWidget(timedStartBar()->scheduleRow());
    dailyRow->addWidget(timedStartBar()->nextStartLabel(), 1);
    // The daily start hands over what it does next as `done`; collectAfresh() calls it when the
    // table holds the rows to grab.
    timedStartBar()->setFreshCollection([this](std::function<void()> done) { collectAfresh(std::move(done)); });
    auto* tableColumn = new QVBoxLayout;
    tableColumn->setSpacing(2);
    tableColumn->addWidget(table());
    tableColumn->addLayout(statusRow);
    tableColumn->addLayout(dailyRow);
    boxLayout->addLayout(tableColumn, 14);
    boxLayout->addWidget(ListChoiceBoxes::scrollableColumn(rightColumn, mainBox), 2);

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(mainBox);

    // Connected first, so ticking it at start-up writes the stored value back once.
    connect(jianLouCheckBox(), &QCheckBox::stateChanged, this, &EnumQiangPage::slotEnumJianLou);
    if (G_ENUM_JIANLOU == 1)
        jianLouCheckBox()->setChecked(true);
}

// Defined here, where EnumRowStore is a complete type, as deleting the row store needs.
EnumQiangPage::~EnumQiangPage() = default;

void EnumQiangPage::keepRowsIn(const QString& folder)
{
    if (m_rowStore || folder.isEmpty())
        return;
    // Reached once at most: a folder already taken is not replaced, and an empty folder leaves the
    // page without a store.
    m_rowStore = std::make_unique<EnumRowStore>(model(), folder);
    const EnumRowStore::Loaded loaded = m_rowStore->load();
    switch (loaded.kind) {
    case EnumRowStore::Loaded::Kind::Nothing:
        return;
    case EnumRowStore::Loaded::Kind::SetAside:
        runStatusPanel()->showNotice(loaded.setAsidePath.isEmpty()
                ? QStringLiteral("上次保存的商品表无法读取，表格从空开始")
                : QStringLiteral("上次保存的商品表无法读取，已另存为 %1，表格从空开始").arg(loaded.setAsidePath));
        return;
    case EnumRowStore::Loaded::Kind::Restored:
        break;
    }
    // The pictures are not kept: each comes again, and only from an address of the web.
    for (int number = 0; number < model()->rowCount(); ++number) {
        const ProductRow& row = model()->row(number);
        // Rows read back from disk are checked before anything is requested: the product link must
        // pass isSiteLink() and the picture's scheme must be http or https. A row with a file:
        // picture, or with none, stays in the table but gets no thumbnail here.
        const QString scheme = QUrl(row.imageLink).scheme().toLower();
        if (!ProductRowModel::isSiteLink(row.link)
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            continue;
        fetchThumbnail(model()->handle(number), row.imageLink);
    }
    // The store may hold rows without a readable collection time; the notice then says the time is
    // unknown rather than showing an empty date.
    const QString when = loaded.collectedAt.isValid()
        ? loaded.collectedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        : QStringLiteral("时间不明");
    QString text = QStringLiteral("上次采集：%1，共 %2 个商品").arg(when).arg(loaded.rows);
    if (loaded.refusedLinks > 0)
        text += QStringLiteral("（%1 个链接不是网站的链接，已取消勾选）").arg(loaded.refusedLinks);
    runStatusPanel()->showNotice(text);
}

QWidget* EnumQiangPage::buildGrabBox()
{
    auto* box = new QGroupBox(QStringLiteral("采集抢购"), this);

    m_fromPageEdit = new QLineEdit(QStringLiteral("1"), box);
    m_fromPageEdit->setFixedWidth(22);
    m_toPageEdit = new QLineEdit(QStringLiteral("1"), box);
    m_toPageEdit->setFixedWidth(22);
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(new QLabel(QStringLiteral("第"), box));
    pageRow->addWidget(m_fromPageEdit);
    pageRow->addWidget(new QLabel(QStringLiteral("页到"), box));
    pageRow->addWidget(m_toPageEdit);
    pageRow->addWidget(new QLabel(QStringLiteral("页"), box));
    pageRow->addWidget(jianLouCheckBox());

    m_collectButton = okButton(QStringLiteral("采集"), QSize(48, 25));
    for (QPushButton* button : {grabButton(), pauseButton()})
        G_COMMON->setupOkButton(button, QSize(48, 25));
    // Timed start beside the grab button: its time field ends this row, its button the next. The
    // column has no room for more rows: the daily start, the countdown and progress go below the table.
    timedStartBar()->hide();
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(m_collectButton);
    runRow->addWidget(grabButton());
    runRow->addWidget(pauseButton());
    // Placing the time field in this layout makes it a child of the box, so it is not hidden along
    // with the bar.
    runRow->addWidget(timedStartBar()->timeEdit());

    m_clearButton = okButton(QStringLiteral("清空所有"), QSize(72, 25));
    m_selectAllButton = okButton(QStringLiteral("全选"), QSize(72, 25));
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(m_clearButton);
    tableRow->addWidget(m_selectAllButton);
    tableRow->addWidget(timedStartBar()->startButton());

    // Collection progress, countdown and run progress are placed below the table by the constructor.
    m_progressLabel = new QLabel(this);
    // With the Ignored policy the changing figures do not push the row wider or narrower; the
    // minimum width set below is what keeps them readable.
    m_progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Wide enough for a long collection's figures whatever the labels beside it show.
    m_progressLabel->setMinimumWidth(
        m_progressLabel->fontMetrics().horizontalAdvance(QStringLiteral("页 99/99  图 999/999")));
    connect(m_collector, &ListPageCollector::progressChanged, this, &EnumQiangPage::showProgress);

    auto* layout = new QVBoxLayout(box);
    layout->addLayout(pageRow);
    layout->addLayout(runRow);
    layout->addLayout(tableRow);
    ListChoiceBoxes::makeCompact(layout);

    connect(m_collectButton, &QPushButton::clicked, this, &EnumQiangPage::slotCaiJi);
    connect(grabButton(), &QPushButton::clicked, this, &EnumQiangPage::slotQiangGou);
    connect(m_clearButton, &QPushButton::clicked, this, &EnumQiangPage::slotClear);
    connect(m_selectAllButton, &QPushButton::clicked, this, &EnumQiangPage::slotQuanXuan);
    return box;
}

void EnumQiangPage::initTable()
{
    // The table is set up by the tab from its columns; a new page starts empty.
    model()->clear();
}

QButtonGroup* EnumQiangPage::sortGroup() const
{
    return m_choices->sortGroup();
}

QButtonGroup* EnumQiangPage::categoryGroup() const
{
    return m_choices->categoryGroup();
}

QComboBox* EnumQiangPage::sortCombo(int id) const
{
    return m_choices->sortCombo(id);
}

bool EnumQiangPage::waitingMode() const
{
    // Both have to hold, the ticked box and the setting at 1. collectRange() asks once and keeps
    // the answer in m_collection for all its pages.
    return jianLouCheckBox()->isChecked() && G_ENUM_JIANLOU == 1;
}

void EnumQiangPage::slotQuanXuan()
{
    model()->checkAll();
}

void EnumQiangPage::slotClear()
{
    // Asked without a wait of its own: a run going on meanwhile is not held by it.
    QPointer<EnumQiangPage> self(this);
    // The answer comes later, possibly after the page is gone; the QPointer is null by then and
    // nothing is cleared.
    MessageBoxes::ask(QStringLiteral("提示"), QStringLiteral("是否确定清空所有采集数据？"), nullptr, [self](bool yes) {
        if (yes && self)
            self->model()->clear();
    });
}

void EnumQiangPage::slotEnumJianLou(int state)
{
    qDebug() << "value" << state;
    storeJianLou(state, Settings::EnumJianlou);
}

void EnumQiangPage::slotPaixuComobo(int index)
{
    // An index that stands for no order gives an empty text, and the order chosen before stays in
    // force.
    const QString order = ListUrls::sortOrder(index);
    if (!order.isEmpty())
        m_sortOrder = order;
}

void EnumQiangPage::slotPaixuRadioClick(int id)
{
    const QString key = ListUrls::sortKey(id);
    if (key.isEmpty())
        return;
    // The key and the enabled combo change together; an id without a key has returned above and
    // leaves both as they were.
    m_sortKey = key;
    m_choices->enableSortCombo(id);
}

void EnumQiangPage::slotFenLeiClick(int id)
{
    const QString code = ListUrls::categoryCode(id);
    if (!code.isEmpty())
        m_categoryCode = code;
}

// ---- collecting ----

void EnumQiangPage::slotCaiJi()
{
    collectRange([this](const CollectionEnd& end) {
        if (AppShutdown::isClosing())
            return;
        // The text can carry an address and a failure reason, so characters such as < and & are
        // escaped and not taken as markup.
        if (!end.text.isEmpty())
            showNotice(end.text.toHtmlEscaped());
        updateGrabButton();
    });
}

void EnumQiangPage::collectRange(CollectionDone done)
{
    // The button is disabled while a collection runs; a click that got through anyway is ignored.
    if (m_collector->isRunning())
        return;
    const int fromPage = ListUrls::pageNumber(m_fromPageEdit->text());
    const int toPage = ListUrls::pageNumber(m_toPageEdit->text());
    // A refused range is answered through `done` at once, before the button, m_collection or the
    // stored callback is touched.
    switch (ListUrls::checkRange(fromPage, toPage)) {
    case ListUrls::RangeCheck::WrongOrder:
        done({false, QStringLiteral("采集页数必须按照从小到达顺序")});
        return;
    case ListUrls::RangeCheck::NotPositive:
        done({false, QStringLiteral("采集页数必须都大于0")});
        return;
    case ListUrls::RangeCheck::TooMany:
        done({false, QStringLiteral("采集页数一次最多%1页").arg(ListUrls::kMaxPages)});
        return;
    case ListUrls::RangeCheck::Ok:
        break;
    }

    const QString base = G_ALL_GOODS_URL;
    // Read once: the addresses and the cutting of every page follow the same choice.
    const bool waiting = waitingMode();
    // Starts from fresh values, so the product count and addresses of the last collection do not
    // run into this one's closing line.
    m_collection = Collection();
    m_collection.fromPage = fromPage;
    m_collection.waiting = waiting;
    m_collection.logCategoryBase = m_sortKey == QLatin1String("default");
    m_collection.categoryBase = ListUrls::categoryBase(base, m_categoryCode);
    // Both ends are included: pages 3 to 5 give three addresses at indexes 0 to 2, and
    // collectionEnd() adds fromPage to get the page number back.
    for (int page = fromPage; page <= toPage; ++page)
        m_collection.urls << ListUrls::pageUrl(base, m_sortKey, m_sortOrder, m_categoryCode, waiting, page);

    // Every page and picture is asked for at once; collectionEnded() follows when all are in.
    m_collectButton->setEnabled(false);
    // Stored before start(), so that collectionEnded() finds it even if the collector finishes
    // within that call.
    m_collectionDone = std::move(done);
    m_collector->start(m_collection.urls);
    // If start() leaves nothing running, the collection is closed here and the button does not
    // stay disabled. Should collectionEnded() have run already, the callback is gone and is not
    // called twice.
    if (!m_collector->isRunning())
        collectionEnded();
}

void EnumQiangPage::collectionEnded()
{
    m_collector->stop();
    // A grab run may have begun while pages were coming in; the button then stays disabled until
    // setRunControls() enables it.
    m_collectButton->setEnabled(!isGrabRunning());
    // The member is emptied before the callback is called, so each callback is called once at
    // most, and it could start another collection without its new callback being wiped.
    if (CollectionDone done = std::exchange(m_collectionDone, {})) {
        const CollectionEnd end = collectionEnd();
        // The kept rows carry the time of the last collection that brought pages back.
        if (end.pagesCame && m_rowStore)
            m_rowStore->markCollected(Clock::now());
        done(end);
    }
    // Sent after the callback, so listeners meet the table as the callback left it, for instance
    // with the old rows back after a failed fresh collection.
    emit collectionFinished();
}

EnumQiangPage::CollectionEnd EnumQiangPage::collectionEnd() const
{
    const QList<ListPageCollector::Miss> misses = m_collector->misses();
    // Failure means that no page came back at all. A single page that did is enough for the
    // branches below, which report pagesCame as true and so let collectAfresh() keep the new rows.
    if (m_collector->pagesCameBack() == 0 && !misses.isEmpty()) {
        const ListPageCollector::Miss& first = misses.first();
        // A failed fetch brings its own reason; for the other verdicts the reason comes from
        // judging the page that arrived.
        const QString reason = first.verdict == WholePage::Verdict::Failed
            ? first.page.failureReason()
            : WholePage::reason(first.page, first.verdict);
        qDebug() << "caiji_failed" << first.page.url << reason;
        return {false, collectionFailure(first.page.url, reason, m_collection.urls.size())};
    }
    if (misses.isEmpty())
        return {true, QStringLiteral("所有商品已经采集完毕!")};
    QList<WholePage::Miss> missing;
    for (const ListPageCollector::Miss& miss : misses) {
        // The collector counts from 0: with fromPage 3, a miss at index 2 is reported as page 5.
        missing.append({m_collection.fromPage + miss.index, miss.verdict, WholePage::reason(miss.page, miss.verdict)});
        qDebug() << "caiji_page_missing" << miss.page.url << missing.last().reason;
    }
    return {true, WholePage::collectionEndLine(m_collection.products, missing)};
}

void EnumQiangPage::collectAfresh(std::function<void()> done)
{
    // collectRange() returns without calling its callback while a collection runs, so that case
    // has to be answered here for `done` to be called.
    if (m_collector->isRunning() || isGrabRunning()) {
        qDebug() << "schedule_collect_skipped";
        runStatusPanel()->showNotice(QStringLiteral("采集或抢购正在进行，没有重新采集"));
        done();
        return;
    }
    // The copy lives in the callback until the collection ends. The table is emptied first because
    // insertListPage() treats the links in it as already known.
    const QList<ProductRow> before = model()->rows();
    model()->clear();
    collectRange([this, before, done = std::move(done)](const CollectionEnd& end) {
        if (AppShutdown::isClosing())
            return;
        updateGrabButton();
        // A refused page range arrives here as well as a failed fetch, so wrong page numbers also
        // bring the old rows back.
        if (!end.pagesCame) {
            qDebug() << "schedule_collect_failed" << before.size();
            model()->appendRows(before);
            runStatusPanel()->showNotice(QStringLiteral("重新采集没有成功，仍按表中原有商品抢购：%1").arg(end.text));
        } else {
            // A start needs ticked rows: startProblem() refuses a table without one.
            model()->checkAll();
            qDebug() << "schedule_collected" << model()->rowCount();
            runStatusPanel()->showNotice(QStringLiteral("每日定时抢购前重新采集：%1").arg(end.text));
        }
        // Reached after success and failure alike, so the waiting start goes on with the rows now
        // in the table; closing the program is the one case above that skips it.
        done();
    });
}

QString EnumQiangPage::collectionFailure(const QString& url, const QString& reason, int pages)
{
    QString text = QStringLiteral("没有采集到商品：无法打开 %1（%2）").arg(url, reason);
    // The first address stands for all: with 5 pages the text names one and says the other 4 could
    // not be opened either; with 1 page this part is left out.
    if (pages > 1)
        text += QStringLiteral("，其余 %1 页也都无法打开").arg(pages - 1);
    // The list address is no setting of the dialog: it is the configuration file's.
    return text
        + QStringLiteral("。请检查网络能否打开该网站；地址不对时，请在配置文件 %1 的 [weburl] 中改 "
                         "allgoodsurl（商品列表地址），再重新打开程序。")
              .arg(QDir::toNativeSeparators(AppPaths::configFilePath()));
}

void EnumQiangPage::takeListPage(int index, const FetchResult& page, bool whole)
{
    // The window is closing: nothing more is cut or asked for.
    if (AppShutdown::isClosing()) {
        // Stopping ends the collection through collectionEnded(); the callbacks of slotCaiJi() and
        // collectAfresh() check for closing themselves and leave the table alone.
        m_collector->stop();
        return;
    }
    // Logged as each page is cut, so the lines read as in a collection of one page after the other.
    if (m_collection.logCategoryBase)
        qDebug() << "goodurlgoodurl" << m_collection.categoryBase;
    // The index is the page's place in m_collection.urls, the list the collector was started with.
    qDebug() << "goodurl" << m_collection.urls.value(index);
    // Only a whole page is read: the rows of a cut one would end at its last whole block, silently.
    if (whole)
        m_collection.products += insertListPage(page.text(), m_collection.waiting);
}

void EnumQiangPage::showProgress()
{
    const ListPageCollector::Progress progress = m_collector->progress();
    m_progressLabel->setText(QStringLiteral("页 %1/%2  图 %3/%4")
                                 .arg(progress.pagesDone)
                                 .arg(progress.pagesTotal)
                                 .arg(progress.picturesDone)
                                 .arg(progress.picturesTotal));
}

void EnumQiangPage::parseListPage(const QString& page)
{
    // Follows the mode as it is now, since no collection has fixed it for this page.
    insertListPage(page, waitingMode());
}

int EnumQiangPage::insertListPage(const QString& page, bool waiting)
{
    // Built anew from the table for each page, so it also holds the links that earlier pages of
    // the same collection brought in.
    QSet<QString> known;
    for (const ProductRow& row : model()->rows())
        known.insert(row.link);
    const QList<ProductRow> rows = ListPageIntake::rows(page, waiting, known);
    // The page's rows go in at once; each thumbnail comes when its picture has.
    const int first = model()->appendRows(rows);
    // `at` counts table rows and `at - first` the page's rows: 30 rows appended at 40 run from 40
    // to 69 and read entries 0 to 29.
    for (int at = first; at < first + rows.size(); ++at) {
        const QString& imageLink = rows.at(at - first).imageLink;
        if (imageLink.isEmpty())
            continue;
        // A persistent index follows its row when others are inserted or removed and turns invalid
        // when the row goes, so a picture arriving late is not set on another row.
        const QPersistentModelIndex handle = model()->handle(at);
        if (!m_collector->isRunning()) {
            fetchThumbnail(handle, imageLink);
            continue;
        }
        // During a collection the pictures count in its progress.
        m_collector->fetchPicture(imageLink, thumbnailSetter(handle), rowWanted(handle));
    }
    // Counts the rows added, with or without a picture; takeListPage() sums it for the closing
    // line.
    return int(rows.size());
}

// ---- grab run ----

bool EnumQiangPage::hasCheckedRow() const
{
    return model()->hasCheckedRow();
}

QList<EnumQiangPage::Entry> EnumQiangPage::getCheckedRows() const
{
    QList<Entry> entries;
    for (int row = 0; row < model()->rowCount(); ++row) {
        // Taken in table order, each with a handle rather than a bare number, which would go stale
        // when rows move.
        if (model()->row(row).checked)
            entries.append({model()->handle(row), model()->row(row).link});
    }
    return entries;
}

void EnumQiangPage::setRunControls(bool running)
{
    // Keeps collecting and grabbing apart from this side; collectionEnded() does the same from the
    // other by asking isGrabRunning().
    m_collectButton->setEnabled(!running);
}

QString EnumQiangPage::startProblem() const
{
    // An empty table is caught here too, as it has no ticked row; the login is looked at only
    // after that.
    if (!hasCheckedRow())
        return QStringLiteral("请检查是否采集到或是否选择商品");
    return loginProblem();
}

void EnumQiangPage::slotQiangGou()
{
    startRun();
}

bool EnumQiangPage::isCollecting() const
{
    return m_collector->isRunning();
}

void EnumQiangPage::setRequestsPerHost(int requests)
{
    // The collector was given this same queue in the constructor, so the limit bears on its
    // requests as well.
    fetches()->setPerHostLimit(requests);
}
