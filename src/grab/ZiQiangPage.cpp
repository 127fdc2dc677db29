#include "grab/ZiQiangPage.h"

#include "accounts/LoginState.h"
#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "grab/GrabRunFollower.h"
#include "grab/LinkEditDelegate.h"
#include "grab/ColumnFitter.h"
#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "kit/AppShutdown.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/FetchQueue.h"
#include "kit/MessageBoxes.h"
#include "kit/ProductLog.h"
#include "run/GrabRunLock.h"
#include "run/ZiLinkLoader.h"
#include "run/ZiLinkStore.h"
#include "site/ProductDetail.h"
#include "site/SiteLinkCheck.h"
#include "site/ZiGrabStates.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

bool G_ZI_PAUSE = false;

namespace {

// Answers of the loading wait this long to be applied together: a person sees no difference, and a
// thousand rows filling cost a few dozen repaints instead of two thousand.
constexpr int kLoadedBatchMs = 20;

QString fontWrapped(const QString& text, int size)
{
    return QStringLiteral("<font color='red' size=%1><B>%2</B></font>").arg(QString::number(size), text);
}

// Keeps the item-changed handler from taking the page's own writes for user edits.
class FillGuard
{
public:
    explicit FillGuard(bool& flag)
        : m_flag(flag)
        , m_old(flag)
    {
        m_flag = true;
    }
    ~FillGuard() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

ZiQiangPage::ZiQiangPage(QWidget* parent)
    : QWidget(parent)
    , m_tableName(QStringLiteral("tbProduct"))
{
    G_ZI_PAUSE = false;
    m_fetches = G_COMMON->fetchQueue();
    m_loader = new ZiLinkLoader(m_fetches, this);
    m_run = new GrabRunCoordinator(QStringLiteral("zi"), this, this);
    buildUi();
    loadStoredLinks();
}

ZiQiangPage::~ZiQiangPage()
{
    // A run still going (the page closed during one of its waits) ends while the page is whole: its
    // end and the run lock's news reach this page's handlers, which the base destructor would outlive.
    delete m_run;
    m_run = nullptr;
}

void ZiQiangPage::buildUi()
{
    m_table = new QTableWidget(this);
    ProductTable::setup(m_table,
                        {QStringLiteral("商品名称"), QStringLiteral("缩略图"), QStringLiteral("下单价"),
                         QStringLiteral("抢购价"), QStringLiteral("申请状态"), QStringLiteral("商品状态"),
                         QStringLiteral("商品链接(双击可打开)"), QStringLiteral("图片链接")},
                        {135, 50, 80, 60, 65, 65, 165, 165});
    ProductTable::showFullStateTexts(m_table, {ColApplyState, ColProductState});
    new ColumnFitter(m_table,
        {{135, 50, 80, 60, 65, 65, 165, 165}, {ColApplyState, ColProductState}, {ColTitle, ColLink, ColImageLink}, {100, 70, 60}});

    auto* tableLayout = new QVBoxLayout;
    tableLayout->addWidget(m_table);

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
    m_grabButton = new QPushButton(QStringLiteral("抢购"), grabBox);
    m_pauseButton = new QPushButton(QStringLiteral("暂停"), grabBox);
    m_jianLouCheck = new QCheckBox(QStringLiteral("开启待追加"), grabBox);
    grabLayout->addWidget(m_grabButton);
    grabLayout->addWidget(m_pauseButton);
    grabLayout->addWidget(m_jianLouCheck);
    // Timed start beside the grab button. The column has no room for more lines: the countdown and
    // the run's progress go below the table.
    m_timedStart = new TimedStartBar(m_grabButton, grabBox);
    m_timedStart->setStartCheck([this] { return startProblem(); });
    grabLayout->addWidget(m_timedStart, 0, Qt::AlignLeft);
    m_runStatus = new RunStatusPanel(m_table, ColApplyState, ColProductState, QStringLiteral("共 %1 个链接"), this);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_timedStart->countdownLabel(), 3);
    statusRow->addWidget(m_timedStart->clockLabel(), 3);
    statusRow->addWidget(m_runStatus, 2);
    tableLayout->addLayout(statusRow);
    // Progress, history and notices of the runs.
    new GrabRunFollower(m_run, m_table, {ColTitle, ColProductState}, m_runStatus, QStringLiteral("自定义抢购"), this);

    for (QPushButton* button : {m_addButton, m_deleteButton, m_clearButton, m_grabButton, m_pauseButton})
        G_COMMON->setupOkButton(button, QSize(175, 25));
    m_grabButton->setEnabled(!GrabRunLock::instance()->heldByOther(m_run));

    auto* rightLayout = new QVBoxLayout;
    rightLayout->addWidget(explainBox, 1);
    rightLayout->addWidget(linkBox, 3);
    rightLayout->addWidget(grabBox, 3);

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->addLayout(tableLayout);
    mainLayout->addLayout(rightLayout);

    connect(m_addButton, &QPushButton::clicked, this, &ZiQiangPage::slotAddZiLink);
    connect(m_deleteButton, &QPushButton::clicked, this, &ZiQiangPage::slotDeleteZiLink);
    connect(m_clearButton, &QPushButton::clicked, this, &ZiQiangPage::slotClearAllZiLink);
    connect(m_grabButton, &QPushButton::clicked, this, &ZiQiangPage::slotZiQiangGou);
    connect(m_pauseButton, &QPushButton::clicked, this, &ZiQiangPage::slotPause);
    connect(m_table, &QTableWidget::doubleClicked, this, &ZiQiangPage::slotTableDoubleClicked);
    connect(m_table, &QTableWidget::clicked, this, &ZiQiangPage::slotTableClicked);
    auto* linkEditor = new LinkEditDelegate(m_table);
    m_table->setItemDelegateForColumn(ColLink, linkEditor);
    connect(linkEditor, &LinkEditDelegate::linkEdited, this, &ZiQiangPage::slotLinkEdited, Qt::QueuedConnection);
    // The enumerated page's run drives the same browsers: no run of ours meanwhile.
    connect(GrabRunLock::instance(), &GrabRunLock::activeRunChanged, this, [this](GrabRunCoordinator* run) {
        if (!m_grabbing)
            m_grabButton->setEnabled(!run || run == m_run);
    });

    // Connected first, so a checked start writes the value back.
    connect(m_jianLouCheck, &QCheckBox::stateChanged, this, &ZiQiangPage::slotZiJianLou);
    if (G_ZI_JIANLOU == 1)
        m_jianLouCheck->setChecked(true);
}

void ZiQiangPage::loadStoredLinks()
{
    // Every stored link is listed at once; the pages and pictures are fetched afterwards, many at a
    // time, and each row is filled when its own answer comes. Nothing goes out before the event loop runs.
    const QList<ZiLinkStore::Record> records = ZiLinkStore(m_tableName).loadAll();
    for (const ZiLinkStore::Record& record : records) {
        const QString link = record.murl.trimmed();
        loadRow(insertLoadingRow(link, record.mid), link);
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
            return ProductTable::rowOf(handle);
        });
    };
    handlers.picture = [self, handle, link](const QByteArray& bytes) {
        if (!self)
            return;
        self->queueLoaded([self, handle, link, bytes] {
            QPixmap picture;
            picture.loadFromData(bytes);
            self->setRowPicture(handle, link, picture);
            return -1; // the picture's label repaints itself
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
    QAbstractItemModel* model = m_table->model();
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

void ZiQiangPage::getAllShangPinInfo(const QString& cururl, QString& geturl, QString& title, QString& xiandan_price,
    QString& state, QString& huansuan_price, QString& imageurl)
{
    const ProductDetail detail = ProductDetail::parse(cururl, G_COMMON->getUrlHtml(cururl));
    geturl = detail.geturl;
    title = detail.title;
    xiandan_price = detail.xiandan_price;
    huansuan_price = detail.huansuan_price;
    state = detail.state;
    if (detail.imageFound)
        imageurl = detail.imageurl;
}

QPersistentModelIndex ZiQiangPage::insertZiLinkRow(const QString& link, qint64 mid)
{
    QPointer<ZiQiangPage> self(this);
    const FetchResult page = G_COMMON->fetchUrl(link);
    if (!self)
        return QPersistentModelIndex();
    const ProductDetail detail = ProductDetail::parse(link, page.text());
    // Both fetches are done before the row exists, so no wait falls between inserting and filling it.
    const QPixmap picture =
        page.cameBack() && !detail.imageurl.isEmpty() ? G_COMMON->getUrlPixmap(detail.imageurl) : QPixmap();
    if (!self)
        return QPersistentModelIndex();

    const QPersistentModelIndex handle = insertLoadingRow(link, mid);
    fillRow(handle, link, detail, page);
    setRowPicture(handle, link, picture);
    return handle;
}

QPersistentModelIndex ZiQiangPage::insertLoadingRow(const QString& link, qint64 mid)
{
    FillGuard guard(m_filling);
    const int row = m_table->rowCount();
    m_table->insertRow(row);

    auto styled = [](const QString& text, const QColor& color, bool bold) {
        QTableWidgetItem* item = ProductTable::centeredItem(text);
        G_COMMON->setItemStyle(item, text, color, bold);
        return item;
    };
    m_table->setItem(row, ColTitle, styled(QString(), ZiGrabStates::red(), true));
    ProductTable::setThumbnail(m_table, row, ColThumbnail, QPixmap());
    m_table->setItem(row, ColHuanSuanPrice, ProductTable::centeredItem(QString()));
    m_table->setItem(row, ColXianDanPrice, ProductTable::centeredItem(QString()));
    m_table->setItem(row, ColApplyState, styled(QStringLiteral("待申请"), ZiGrabStates::blue(), false));
    m_table->setItem(row, ColProductState, styled(loadingState(), unknownColor(), false));
    QTableWidgetItem* linkItem = ProductTable::centeredItem(link);
    if (mid >= 0)
        linkItem->setData(RecordIdRole, mid);
    m_table->setItem(row, ColLink, linkItem);
    m_table->setItem(row, ColImageLink, ProductTable::centeredItem(QString()));
    return ProductTable::rowHandle(m_table, row);
}

bool ZiQiangPage::rowStillShows(const QPersistentModelIndex& handle, const QString& link) const
{
    const int row = ProductTable::rowOf(handle);
    const QTableWidgetItem* linkItem = row < 0 ? nullptr : m_table->item(row, ColLink);
    return linkItem && linkItem->text().trimmed() == link;
}

void ZiQiangPage::fillRow(const QPersistentModelIndex& handle, const QString& link, const ProductDetail& detail,
                          const FetchResult& page)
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
    const int row = ProductTable::rowOf(handle);
    FillGuard guard(m_filling);
    auto setText = [this, row](int column, const QString& text) {
        if (QTableWidgetItem* item = m_table->item(row, column))
            item->setText(text);
        else
            m_table->setItem(row, column, ProductTable::centeredItem(text));
    };
    setText(ColTitle, detail.title);
    setText(ColHuanSuanPrice, detail.huansuan_price);
    setText(ColXianDanPrice, detail.xiandan_price);
    setText(ColImageLink, detail.imageurl);

    // A grab run that already wrote the row's state keeps it.
    QTableWidgetItem* state = m_table->item(row, ColProductState);
    if (!state || state->text() != loadingState())
        return;
    if (page.cameBack()) {
        G_COMMON->setItemStyle(state, detail.state, ZiGrabStates::blue(), false);
    } else {
        G_COMMON->setItemStyle(state, QStringLiteral("无法打开"), unknownColor(), false);
        state->setToolTip(QStringLiteral("无法打开 %1：%2").arg(link, page.failureReason()));
    }
}

void ZiQiangPage::setRowPicture(const QPersistentModelIndex& handle, const QString& link, const QPixmap& picture)
{
    if (!rowStillShows(handle, link))
        return;
    ProductTable::setThumbnail(m_table, ProductTable::rowOf(handle), ColThumbnail, picture);
}

QString ZiQiangPage::loadingState()
{
    return QStringLiteral("加载中");
}

QColor ZiQiangPage::unknownColor()
{
    return QColor(128, 128, 128);
}

qint64 ZiQiangPage::saveZiLink(const QString& link)
{
    return ZiLinkStore(m_tableName).insert(link);
}

void ZiQiangPage::showMessage(const QString& text, int size)
{
    G_COMMON->showMessageBox(QStringLiteral("提示"), fontWrapped(text, size), this);
}

void ZiQiangPage::showStoreFailure()
{
    showMessage(QStringLiteral("商品链接的改动未能保存到数据文件，重新启动软件后将会丢失！"));
}

void ZiQiangPage::slotAddZiLink()
{
    QString answer;
    const bool accepted
        = MessageBoxes::textInput(this, QStringLiteral("增加"), QStringLiteral("请输入商品url链接地址:"), &answer);
    const QString link = answer.trimmed();
    if (!accepted) {
        showMessage(QStringLiteral("添加商品链接失败，请重新添加！"), 4);
        return;
    }
    if (!checkLink(link))
        return;

    QPointer<ZiQiangPage> self(this);
    const QPersistentModelIndex handle = insertZiLinkRow(link);
    if (!self)
        return;
    const qint64 mid = saveZiLink(link);
    if (mid < 0) {
        showStoreFailure();
        return;
    }
    const int row = ProductTable::rowOf(handle);
    if (row < 0)
        return;
    if (QTableWidgetItem* linkItem = m_table->item(row, ColLink)) {
        FillGuard guard(m_filling);
        linkItem->setData(RecordIdRole, mid);
    }
}

void ZiQiangPage::slotDeleteZiLink()
{
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem* linkItem = m_table->item(row, ColLink);
    const QString link = linkItem ? linkItem->text() : QString();
    const QVariant mid = linkItem ? linkItem->data(RecordIdRole) : QVariant();
    qDebug() << "currow" << row;
    m_table->removeRow(row);
    qDebug() << "delete_url" << link;
    // A row whose link was never stored has no record to delete.
    if (mid.isValid() && !ZiLinkStore(m_tableName).remove(mid.toLongLong()))
        showStoreFailure();
}

void ZiQiangPage::slotClearAllZiLink()
{
    if (!MessageBoxes::question(QStringLiteral("提示"), QStringLiteral("是否确定清空所有商品链接？"), nullptr))
        return;
    m_table->setRowCount(0);
    m_table->clearContents();
    if (!ZiLinkStore(m_tableName).removeAll())
        showStoreFailure();
}

bool ZiQiangPage::checkLink(const QString& link)
{
    if (link.isEmpty()) {
        showMessage(QStringLiteral("添加商品链接失败，请重新添加！"), 4);
        return false;
    }
    if (!SiteLinkCheck::isConfiguredSiteLink(link)) {
        showMessage(QStringLiteral("此链接非Tarvona官网链接，请重新添加！"), 4);
        return false;
    }
    return true;
}

void ZiQiangPage::slotLinkEdited(const QPersistentModelIndex& index, const QString& text)
{
    QTableWidgetItem* item = index.isValid() ? m_table->item(index.row(), ColLink) : nullptr;
    if (!item)
        return;
    const QString link = text.trimmed();
    if (link == item->text().trimmed())
        return;
    // A refused edit leaves the cell as it was: its text was never replaced.
    if (!checkLink(link))
        return;
    item = index.isValid() ? m_table->item(index.row(), ColLink) : nullptr;
    if (!item)
        return;
    item->setText(link);
    const QVariant mid = item->data(RecordIdRole);
    if (mid.isValid() && !ZiLinkStore(m_tableName).update(mid.toLongLong(), link))
        showStoreFailure();
    // Title, prices and picture follow the new link as its page comes; an answer for the old link
    // (a row still loading) no longer matches the row and is dropped.
    loadRow(ProductTable::rowHandle(m_table, item->row()), link);
}

void ZiQiangPage::slotZiJianLou(int value)
{
    int stored;
    if (value == Qt::Checked)
        stored = 1;
    else if (value == Qt::Unchecked)
        stored = 0;
    else
        return;
    ConfigFile::writeInt(QStringLiteral("main/zi_jianlou"), stored);
    G_ZI_JIANLOU = stored;
}

void ZiQiangPage::slotPause()
{
    // A countdown going on is what the pause button stops first.
    if (m_timedStart->cancelIfActive())
        return;
    if (m_table->rowCount() == 0) {
        showMessage(QStringLiteral("表中没有商品信息,无需暂停。"));
        return;
    }
    if (MessageBoxes::question(
            QStringLiteral("提示"), fontWrapped(QStringLiteral("是否暂停所有自定义抢购？"), 5), nullptr)
        && m_grabbing)
        G_ZI_PAUSE = true;
}

void ZiQiangPage::pauseRunNow()
{
    if (m_grabbing)
        G_ZI_PAUSE = true;
}

void ZiQiangPage::setRunning(bool running)
{
    m_grabbing = running;
    for (QPushButton* button : {m_addButton, m_deleteButton, m_clearButton})
        button->setEnabled(!running);
    m_grabButton->setEnabled(!running && !GrabRunLock::instance()->heldByOther(m_run));
}

void ZiQiangPage::applyResult(const QPersistentModelIndex& handle, const QString& link, const ZiGrabStates& states)
{
    if (states.activityEnded)
        qDebug() << "already_sucess" << link;
    const int row = ProductTable::rowOf(handle);
    if (!states.change || row < 0)
        return;
    FillGuard guard(m_filling);
    for (const int column : {int(ColApplyState), int(ColProductState)}) {
        if (!m_table->item(row, column))
            m_table->setItem(row, column, ProductTable::centeredItem(QString()));
    }
    G_COMMON->setItemStyle(m_table->item(row, ColApplyState), states.applyState, ZiGrabStates::red(), true);
    G_COMMON->setItemStyle(m_table->item(row, ColProductState), states.productState, states.productColor,
                           states.productBold);
    m_table->item(row, ColProductState)->setToolTip(QString());
}

QString ZiQiangPage::startProblem() const
{
    if (!G_LOGGED_IN)
        return QStringLiteral("请先登录，再抢购。");
    const int rowCount = m_table->rowCount();
    if (rowCount < 1)
        return QStringLiteral("请添加商品链接后在抢购！");
    for (int row = 0; row < rowCount; ++row) {
        const QTableWidgetItem* linkItem = m_table->item(row, ColLink);
        if (!linkItem || linkItem->text().trimmed().isEmpty())
            return QStringLiteral("商品链接内容不能为空！");
    }
    return QString();
}

void ZiQiangPage::slotZiQiangGou()
{
    const int rowCount = m_table->rowCount();
    if (G_LOGGED_IN)
        qDebug() << "zi_qinggou_row" << rowCount;
    const QString problem = startProblem();
    if (!problem.isEmpty()) {
        showMessage(problem);
        return;
    }

    // Rows are followed by handle: any wait of the run may let the table change under it.
    m_runRows.clear();
    for (int row = 0; row < rowCount; ++row)
        m_runRows.append({ProductTable::rowHandle(m_table, row), QString()});
    m_run->run();
}

void ZiQiangPage::runStarts()
{
    // A pause asked for before this run is not this run's.
    G_ZI_PAUSE = false;
    setRunning(true);
}

void ZiQiangPage::runEnds(int)
{
    setRunning(false);
    G_ZI_PAUSE = false;
    m_runRows.clear();
}

void ZiQiangPage::waitBeforePass(int pass, bool previousPassApplied)
{
    // No driver did anything in the pass before: wait a little instead of spinning.
    if (pass > 1 && !previousPassApplied)
        G_COMMON->waitMsec(250);
    QCoreApplication::processEvents();
}

bool ZiQiangPage::pauseRequested() const
{
    return G_ZI_PAUSE;
}

bool ZiQiangPage::hasRows() const
{
    return m_table->rowCount() > 0;
}

QList<GrabRunRow> ZiQiangPage::rowsOfPass(int)
{
    return m_runRows;
}

GrabRunPage::RowCheck ZiQiangPage::checkRow(GrabRunRow& runRow, int)
{
    // The link is read at the row's turn: an edit made during the run counts.
    const int row = ProductTable::rowOf(runRow.row);
    const QTableWidgetItem* linkItem = row < 0 ? nullptr : m_table->item(row, ColLink);
    if (!linkItem)
        return RowCheck::Gone;
    runRow.link = linkItem->text().trimmed();
    return runRow.link.isEmpty() ? RowCheck::Skip : RowCheck::Apply;
}

void ZiQiangPage::applyStarts(const GrabRunRow&)
{
    qDebug() << "startClickUrlLink_start";
}

QString ZiQiangPage::takeResult(const GrabRunRow& row, QString& caption, int pass, int)
{
    qDebug() << "getstrgetstr" << caption;
    const ZiGrabStates states = ZiGrabStates::forResult(ZiGrabStates::normalizedResult(caption), pass, G_ZI_JIANLOU);
    // Every driver's apply starts from an empty caption.
    caption.clear();
    applyResult(row.row, row.link, states);
    return states.change && ProductTable::rowOf(row.row) >= 0 ? states.applyState : QString();
}

QString ZiQiangPage::showOpenFailure(const GrabRunRow& runRow, const QString& reason)
{
    const int row = ProductTable::rowOf(runRow.row);
    if (row < 0)
        return QString();
    FillGuard guard(m_filling);
    if (!m_table->item(row, ColProductState))
        m_table->setItem(row, ColProductState, ProductTable::centeredItem(QString()));
    ProductTable::markOpenFailure(m_table->item(row, ColProductState), runRow.link, reason);
    return ProductTable::openFailureText();
}

void ZiQiangPage::showSessionLost(const GrabRunRow& runRow)
{
    const int row = ProductTable::rowOf(runRow.row);
    if (row < 0)
        return;
    FillGuard guard(m_filling);
    if (!m_table->item(row, ColApplyState))
        m_table->setItem(row, ColApplyState, ProductTable::centeredItem(QString()));
    G_COMMON->setItemStyle(
        m_table->item(row, ColApplyState), GrabRunCoordinator::kSessionLostState, ZiGrabStates::red(), true);
}

void ZiQiangPage::slotTableDoubleClicked(QModelIndex index)
{
    if (index.column() != ColLink && index.column() != ColImageLink)
        return;
    const QTableWidgetItem* item = m_table->item(index.row(), index.column());
    if (item)
        ExternalLinks::open(QUrl(item->text().trimmed()));
}

void ZiQiangPage::slotTableClicked(QModelIndex index)
{
    if (index.column() != ColThumbnail)
        return;
    const QTableWidgetItem* imageItem = m_table->item(index.row(), ColImageLink);
    const QString imageLink = imageItem ? imageItem->text() : QString();
    const QPixmap picture = G_COMMON->getUrlPixmap(imageLink);
    ProductTable::showPreview(picture);
}
