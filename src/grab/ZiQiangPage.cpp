#include "grab/ZiQiangPage.h"

#include "config/ConfigValues.h"
#include "grab/DailyScheduleEdit.h"
#include "grab/LinkEditDelegate.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/ProductLog.h"
#include "run/ZiLinkLoader.h"
#include "run/ZiLinkStore.h"
#include "run/ZiRunRules.h"
#include "site/ProductDetail.h"
#include "site/SiteLinkCheck.h"
#include "site/WholePage.h"
#include "site/ZiGrabStates.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using Field = ProductRowModel::Field;

namespace {

// Answers of the loading wait this long to be applied together: a person sees no difference, and a
// thousand rows filling cost a few dozen repaints instead of two thousand.
constexpr int kLoadedBatchMs = 20;

QString loadingState()
{
    return QStringLiteral("加载中");
}

} // namespace

ZiQiangPage::ZiQiangPage(QWidget* parent)
    : GrabTab(
        {QStringLiteral("zi"), QStringLiteral("自定义抢购"), ProductRowModel::fieldsWithout(Field::Remaining),
            {135, 50, 64, 60, 65, 65, 165, 165}, ProductRowModel::Titles::AlwaysMarked, QStringLiteral("共 %1 个链接"),
            QStringLiteral("<font color='red' size=5><B>是否暂停所有自定义抢购？</B></font>"),
            [](const ProductRowModel* model) { return std::make_unique<ZiRunRules>(model); }},
        parent)
    , m_tableName(QStringLiteral("tbProduct"))
{
    m_loader = new ZiLinkLoader(fetches(), this);
    buildUi();
    loadStoredLinks();
}

void ZiQiangPage::buildUi()
{
    auto* tableLayout = new QVBoxLayout;
    tableLayout->addWidget(table());

    auto* explainBox = new QGroupBox(QStringLiteral("使用说明"), this);
    auto* explainLayout = new QVBoxLayout(explainBox);
    explainLayout->addWidget(new QLabel(QStringLiteral("1:增加链接，在商品链接一列\r\n"
                                                       "里添加需要抢购的商品网址,\r\n"
                                                       "申请状态和商品状态无需改变。\r\n"
                                                       "2:然后点击抢购即可。"),
        explainBox));

    auto* linkBox = new QGroupBox(QStringLiteral("商品链接"), this);
    auto* linkLayout = new QVBoxLayout(linkBox);
    m_addButton = new QPushButton(QStringLiteral("增加"), linkBox);
    m_deleteButton = new QPushButton(QStringLiteral("删除"), linkBox);
    m_clearButton = new QPushButton(QStringLiteral("清空所有"), linkBox);
    linkLayout->addWidget(m_addButton);
    linkLayout->addWidget(m_deleteButton);
    linkLayout->addWidget(m_clearButton);

    auto* grabBox = new QGroupBox(QStringLiteral("抢购"), this);
    auto* grabLayout = new QVBoxLayout(grabBox);
    grabLayout->addWidget(grabButton());
    grabLayout->addWidget(pauseButton());
    grabLayout->addWidget(jianLouCheckBox());
    // Timed start below the grab button: its time field and button. The column has room for no
    // more: the daily start's days and limits, the countdown and the run's progress go below the
    // table, as on the enumerated tab.
    TimedStartBar* bar = timedStartBar();
    bar->hide();
    auto* timedRow = new QHBoxLayout;
    timedRow->setSpacing(2);
    timedRow->addWidget(bar->timeEdit());
    timedRow->addWidget(bar->startButton());
    // Room left goes after them, without making the column want the page's width.
    timedRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum));
    grabLayout->addLayout(timedRow);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(bar->countdownLabel(), 3);
    statusRow->addWidget(bar->clockLabel(), 3);
    statusRow->addWidget(runStatusPanel(), 2);
    tableLayout->addLayout(statusRow);
    auto* dailyRow = new QHBoxLayout;
    dailyRow->addWidget(bar->dailyCheckBox());
    dailyRow->addWidget(bar->scheduleRow());
    dailyRow->addWidget(bar->nextStartLabel(), 1);
    tableLayout->addLayout(dailyRow);

    for (QPushButton* button : {m_addButton, m_deleteButton, m_clearButton, grabButton(), pauseButton()})
        G_COMMON->setupOkButton(button, QSize(175, 25));

    // The boxes keep their height when the window grows: the room left goes below them, not
    // between their buttons.
    auto* rightLayout = new QVBoxLayout;
    rightLayout->addWidget(explainBox);
    rightLayout->addWidget(linkBox);
    rightLayout->addWidget(grabBox);
    rightLayout->addStretch(1);

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->addLayout(tableLayout);
    mainLayout->addLayout(rightLayout);

    connect(m_addButton, &QPushButton::clicked, this, &ZiQiangPage::slotAddZiLink);
    connect(m_deleteButton, &QPushButton::clicked, this, &ZiQiangPage::slotDeleteZiLink);
    connect(m_clearButton, &QPushButton::clicked, this, &ZiQiangPage::slotClearAllZiLink);
    connect(grabButton(), &QPushButton::clicked, this, &ZiQiangPage::slotZiQiangGou);
    auto* linkEditor = new LinkEditDelegate(table());
    table()->setItemDelegateForColumn(ColLink, linkEditor);
    connect(linkEditor, &LinkEditDelegate::linkEdited, this, &ZiQiangPage::slotLinkEdited, Qt::QueuedConnection);

    // Connected first, so a checked start writes the value back.
    connect(jianLouCheckBox(), &QCheckBox::stateChanged, this, &ZiQiangPage::slotZiJianLou);
    if (G_ZI_JIANLOU == 1)
        jianLouCheckBox()->setChecked(true);
}

void ZiQiangPage::loadStoredLinks()
{
    // Every stored link is listed at once; the pages and pictures are fetched afterwards, many at a
    // time, and each row is filled when its own answer comes. Nothing goes out before the event loop runs.
    const QList<ZiLinkStore::Record> records = ZiLinkStore(m_tableName).loadAll();
    for (const ZiLinkStore::Record& record : records) {
        const QString link = record.murl.trimmed();
        const QPersistentModelIndex handle = insertLoadingRow(link, record.mid);
        // A stored link was written by an older version or by hand: it is checked as a typed one
        // before anything of it is fetched.
        if (!SiteLinkCheck::isConfiguredSiteLink(link) || link.size() > SiteLinkCheck::kMaxLinkLength) {
            qDebug() << "stored_link_refused" << record.mid;
            model()->updateRow(
                handle, [&link](ProductRow& row) { row.productState = ProductRowModel::refusedLinkState(link); });
            continue;
        }
        loadRow(handle, link);
    }
}

void ZiQiangPage::loadRow(const QPersistentModelIndex& handle, const QString& link)
{
    QPointer<ZiQiangPage> self(this);
    ZiLinkLoader::Handlers handlers;
    handlers.page = [self, handle, link](const ProductDetail& detail, const FetchResult& page) {
        if (!self)
            return;
        self->queueLoaded([self, handle, link, detail, page] {
            self->fillRow(handle, link, detail, page);
            return self->model()->rowOf(handle);
        });
    };
    handlers.picture = [self, handle, link](const QByteArray& bytes) {
        if (!self)
            return;
        self->queueLoaded([self, handle, link, bytes] {
            self->setRowPicture(handle, link, bytes);
            return self->model()->rowOf(handle);
        });
    };
    handlers.wanted = [self, handle, link] { return self && self->rowStillShows(handle, link); };
    m_loader->load(link, handlers);
}

void ZiQiangPage::queueLoaded(std::function<int()> apply)
{
    m_loaded.append(std::move(apply));
    if (m_loaded.size() == 1)
        QTimer::singleShot(kLoadedBatchMs, this, &ZiQiangPage::applyLoaded);
}

void ZiQiangPage::applyLoaded()
{
    // Filling waits for nothing, so no answer can slip in between; each closure checks its own row.
    // The model is quiet meanwhile and tells the view once about the rows touched: one repaint for
    // the batch. Nothing but the view listens to the table's model.
    const QList<std::function<int()>> batch = std::exchange(m_loaded, {});
    ProductRowModel* model = this->model();
    int first = -1;
    int last = -1;
    {
        const QSignalBlocker quiet(model);
        for (const std::function<int()>& apply : batch) {
            const int row = apply();
            if (row < 0)
                continue;
            first = first < 0 ? row : qMin(first, row);
            last = qMax(last, row);
        }
    }
    if (first >= 0 && last < model->rowCount())
        emit model->dataChanged(model->index(first, 0), model->index(last, model->columnCount() - 1));
}

bool ZiQiangPage::isLoading() const
{
    return m_loader->isLoading() || !m_loaded.isEmpty();
}

QPersistentModelIndex ZiQiangPage::insertZiLinkRow(const QString& link, qint64 mid)
{
    const QPersistentModelIndex handle = insertLoadingRow(link, mid);
    loadRow(handle, link);
    return handle;
}

QPersistentModelIndex ZiQiangPage::insertLoadingRow(const QString& link, qint64 mid)
{
    ProductRow row;
    row.applyState = {QStringLiteral("待申请"), ZiGrabStates::blue(), false, QString()};
    row.productState = {loadingState(), ProductRowModel::unknownColour(), false, QString()};
    row.link = link;
    row.recordId = mid;
    return model()->handle(model()->appendRows({row}));
}

bool ZiQiangPage::rowStillShows(const QPersistentModelIndex& handle, const QString& link) const
{
    const int row = model()->rowOf(handle);
    return row >= 0 && model()->row(row).link.trimmed() == link;
}

void ZiQiangPage::fillRow(
    const QPersistentModelIndex& handle, const QString& link, const ProductDetail& detail, const FetchResult& page)
{
    qCDebug(lcProductLines) << "url" << detail.geturl;
    qCDebug(lcProductLines) << "title" << detail.title;
    qCDebug(lcProductLines) << "xiandan_price" << detail.xiandan_price;
    qCDebug(lcProductLines) << "huansuan_price" << detail.huansuan_price;
    qCDebug(lcProductLines) << "state" << detail.state;
    qCDebug(lcProductLines) << "imageurl" << detail.imageurl;
    // An answer for a row that went, or whose link was changed meanwhile, is not this row's.
    if (!rowStillShows(handle, link))
        return;
    // Fields are only taken from a whole product page: a cut one may end in the middle of a price.
    const bool readable = WholePage::check(page) == WholePage::Verdict::Whole && detail.recognized;
    model()->updateRow(handle, [&](ProductRow& row) {
        if (readable) {
            row.title = detail.title;
            row.orderPrice = detail.huansuan_price;
            row.grabPrice = detail.xiandan_price;
            row.imageLink = detail.imageurl;
        }
        // A grab run that already wrote the row's state keeps it.
        if (row.productState.text != loadingState())
            return;
        row.productState = pageState(link, detail, page);
    });
}

StateText ZiQiangPage::pageState(const QString& link, const ProductDetail& detail, const FetchResult& page)
{
    // Only a whole product page says what its button reads; anything else would show as a chance.
    const WholePage::Verdict verdict = WholePage::check(page);
    if (verdict == WholePage::Verdict::Whole && detail.recognized)
        return {detail.state, ZiGrabStates::blue(), false, QString()};
    if (verdict == WholePage::Verdict::Whole || verdict == WholePage::Verdict::Unreadable)
        return ProductRowModel::unrecognizedState(link);
    const QString reason
        = verdict == WholePage::Verdict::Failed ? page.failureReason() : WholePage::reason(page, verdict);
    return ProductRowModel::openFailureState(link, reason);
}

void ZiQiangPage::setRowPicture(const QPersistentModelIndex& handle, const QString& link, const QByteArray& bytes)
{
    if (!rowStillShows(handle, link))
        return;
    const QImage picture = ProductRowModel::cellThumbnail(bytes);
    model()->updateRow(handle, [&picture](ProductRow& row) { row.thumbnail = picture; });
}

qint64 ZiQiangPage::saveZiLink(const QString& link)
{
    return ZiLinkStore(m_tableName).insert(link);
}

void ZiQiangPage::showStoreFailure()
{
    showNotice(QStringLiteral("商品链接的改动未能保存到数据文件，重新启动软件后将会丢失！"));
}

void ZiQiangPage::slotAddZiLink()
{
    QString answer;
    const bool accepted
        = MessageBoxes::textInput(this, QStringLiteral("增加"), QStringLiteral("请输入商品url链接地址:"), &answer,
            SiteLinkCheck::kMaxLinkLength + 1); // one more: a longer link shows as too long
    const QString link = answer.trimmed();
    if (!accepted) {
        showNotice(QStringLiteral("添加商品链接失败，请重新添加！"), 4);
        return;
    }
    if (!checkLink(link))
        return;

    const QPersistentModelIndex handle = insertZiLinkRow(link);
    const qint64 mid = saveZiLink(link);
    if (mid < 0) {
        showStoreFailure();
        return;
    }
    model()->updateRow(handle, [mid](ProductRow& row) { row.recordId = mid; });
}

void ZiQiangPage::slotDeleteZiLink()
{
    const int row = table()->selectionModel()->currentIndex().row();
    if (row < 0 || row >= model()->rowCount())
        return;
    const QString link = model()->row(row).link;
    const qint64 mid = model()->row(row).recordId;
    qDebug() << "currow" << row;
    model()->removeRow(row);
    qDebug() << "delete_url" << link;
    // A row whose link was never stored has no record to delete.
    if (mid >= 0 && !ZiLinkStore(m_tableName).remove(mid))
        showStoreFailure();
}

void ZiQiangPage::slotClearAllZiLink()
{
    // Asked without a wait of its own: a run going on meanwhile is not held by it.
    QPointer<ZiQiangPage> self(this);
    MessageBoxes::ask(QStringLiteral("提示"), QStringLiteral("是否确定清空所有商品链接？"), nullptr, [self](bool yes) {
        if (!yes || !self)
            return;
        self->model()->clear();
        if (!ZiLinkStore(self->m_tableName).removeAll())
            self->showStoreFailure();
    });
}

bool ZiQiangPage::checkLink(const QString& link)
{
    if (link.isEmpty()) {
        showNotice(QStringLiteral("添加商品链接失败，请重新添加！"), 4);
        return false;
    }
    if (link.size() > SiteLinkCheck::kMaxLinkLength) {
        showNotice(QStringLiteral("链接太长（最多 %1 个字符），请重新添加！").arg(SiteLinkCheck::kMaxLinkLength), 4);
        return false;
    }
    if (!SiteLinkCheck::isConfiguredSiteLink(link)) {
        showNotice(QStringLiteral("此链接非Tarvona官网链接，请重新添加！"), 4);
        return false;
    }
    return true;
}

void ZiQiangPage::slotLinkEdited(const QPersistentModelIndex& index, const QString& text)
{
    if (model()->rowOf(index) < 0)
        return;
    const QString link = text.trimmed();
    if (link == model()->row(index.row()).link.trimmed())
        return;
    // A refused edit leaves the cell as it was: its text was never replaced.
    if (!checkLink(link))
        return;
    qint64 mid = -1;
    // The new link's page decides the product state, as for a link just added.
    if (!model()->updateRow(index, [&](ProductRow& row) {
            row.link = link;
            mid = row.recordId;
            row.productState = {loadingState(), ProductRowModel::unknownColour(), false, QString()};
        }))
        return;
    if (mid >= 0 && !ZiLinkStore(m_tableName).update(mid, link))
        showStoreFailure();
    // Title, prices and picture follow the new link as its page comes; an answer for the old link
    // (a row still loading) no longer matches the row and is dropped.
    loadRow(model()->handle(index.row()), link);
}

void ZiQiangPage::slotZiJianLou(int value)
{
    storeJianLou(value, Settings::ZiJianlou);
}

void ZiQiangPage::setRunControls(bool running)
{
    for (QPushButton* button : {m_addButton, m_deleteButton, m_clearButton})
        button->setEnabled(!running);
}

QString ZiQiangPage::startProblem() const
{
    if (const QString login = loginProblem(); !login.isEmpty())
        return login;
    if (model()->rowCount() < 1)
        return QStringLiteral("请添加商品链接后在抢购！");
    for (const ProductRow& row : model()->rows()) {
        if (row.link.trimmed().isEmpty())
            return QStringLiteral("商品链接内容不能为空！");
    }
    return QString();
}

void ZiQiangPage::slotZiQiangGou()
{
    if (applies()->login() == ApplyService::Login::Ready)
        qDebug() << "zi_qinggou_row" << model()->rowCount();
    startRun();
}
