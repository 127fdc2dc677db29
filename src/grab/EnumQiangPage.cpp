#include "grab/EnumQiangPage.h"

#include "accounts/LoginState.h"
#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "grab/GrabRunFollower.h"
#include "grab/ColumnFitter.h"
#include "grab/ProductTable.h"
#include "grab/RunStatusPanel.h"
#include "grab/TimedStartBar.h"
#include "kit/AppShutdown.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/FetchQueue.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunCoordinator.h"
#include "run/GrabRunLock.h"
#include "run/ListPageCollector.h"
#include "site/EnumGrabStates.h"
#include "site/ListPageParser.h"
#include "site/ListUrls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

bool G_ENUM_PAUSE = false;

namespace {

const QString kNoticeTitle = QStringLiteral("提示");
const QColor kCollectedColor(0, 0, 204);
const QColor kResultColor(255, 0, 0);

QPushButton* okButton(const QString& text, const QSize& size)
{
    auto* button = new QPushButton(text);
    G_COMMON->setupOkButton(button, size);
    return button;
}

} // namespace

QString EnumQiangPage::Entry::text() const
{
    return QString::number(ProductTable::rowOf(row)) + QStringLiteral("^^") + link;
}

namespace {

// The controls column is tight: the whole window has to fit in 1060 x 600.
void makeCompact(QLayout* layout)
{
    layout->setSpacing(2);
    layout->setContentsMargins(6, 0, 6, 2);
}

// Larger fonts than the window was drawn for must not push it past 600 pixels: the controls column
// scrolls instead when it does not fit.
QWidget* scrollableColumn(QLayout* column, QWidget* parent)
{
    auto* content = new QWidget;
    content->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMinimumWidth(content->sizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

EnumQiangPage::EnumQiangPage(QWidget* parent)
    : QWidget(parent)
    , m_sortKey(QStringLiteral("default"))
    , m_sortOrder(QStringLiteral("asc"))
    , m_categoryCode(QStringLiteral("list"))
{
    G_ENUM_PAUSE = false;
    m_run = new GrabRunCoordinator(QStringLiteral("enum"), this, this);

    m_fetches = G_COMMON->fetchQueue();
    m_collector = new ListPageCollector(m_fetches, this);
    connect(m_collector, &ListPageCollector::pageReady, this, &EnumQiangPage::takeListPage);

    m_table = new QTableWidget(this);
    initTable();

    auto* rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(0);
    rightColumn->addWidget(buildGrabBox());
    rightColumn->addWidget(buildDirectoryBox());
    rightColumn->addWidget(buildSortBox());
    rightColumn->addWidget(buildCategoryBox());

    auto* mainBox = new QGroupBox(QStringLiteral("枚举抢购"), this);
    auto* boxLayout = new QHBoxLayout(mainBox);
    boxLayout->setContentsMargins(4, 2, 4, 4);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_progressLabel, 2);
    statusRow->addWidget(m_timedStart->countdownLabel(), 3);
    statusRow->addWidget(m_timedStart->clockLabel(), 3);
    statusRow->addWidget(m_runStatus, 3);
    auto* tableColumn = new QVBoxLayout;
    tableColumn->setSpacing(2);
    tableColumn->addWidget(m_table);
    tableColumn->addLayout(statusRow);
    boxLayout->addLayout(tableColumn, 14);
    boxLayout->addWidget(scrollableColumn(rightColumn, mainBox), 2);

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(mainBox);

    connect(m_table, &QTableWidget::doubleClicked, this, &EnumQiangPage::slotTableDoubleClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &EnumQiangPage::slotChangeTableTest);
    connect(m_table, &QTableWidget::clicked, this, &EnumQiangPage::slotTableClicked);

    // Connected first, so ticking it at start-up writes the stored value back once.
    connect(m_jianLouCheckBox, &QCheckBox::stateChanged, this, &EnumQiangPage::slotEnumJianLou);
    if (G_ENUM_JIANLOU == 1)
        m_jianLouCheckBox->setChecked(true);

    // The custom-link page's run drives the same browsers: no run of ours meanwhile.
    connect(GrabRunLock::instance(), &GrabRunLock::activeRunChanged, this, [this](GrabRunCoordinator* run) {
        if (!m_grabRunning)
            m_grabButton->setEnabled(!run || run == m_run);
    });
    m_grabButton->setEnabled(!GrabRunLock::instance()->heldByOther(m_run));

    // Progress, history and notices of the runs.
    new GrabRunFollower(m_run, m_table, {NameColumn, ProductStateColumn}, m_runStatus, QStringLiteral("枚举抢购"), this);
}

EnumQiangPage::~EnumQiangPage()
{
    // A run still going (the page closed during one of its waits) ends while the page is whole: its
    // end and the run lock's news reach this page's handlers, which the base destructor would outlive.
    delete m_run;
    m_run = nullptr;
}

QWidget* EnumQiangPage::buildGrabBox()
{
    auto* box = new QGroupBox(QStringLiteral("采集抢购"), this);

    m_fromPageEdit = new QLineEdit(QStringLiteral("1"), box);
    m_fromPageEdit->setFixedWidth(22);
    m_toPageEdit = new QLineEdit(QStringLiteral("1"), box);
    m_toPageEdit->setFixedWidth(22);
    m_jianLouCheckBox = new QCheckBox(QStringLiteral("开启待追加"), box);
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(new QLabel(QStringLiteral("第"), box));
    pageRow->addWidget(m_fromPageEdit);
    pageRow->addWidget(new QLabel(QStringLiteral("页到"), box));
    pageRow->addWidget(m_toPageEdit);
    pageRow->addWidget(new QLabel(QStringLiteral("页"), box));
    pageRow->addWidget(m_jianLouCheckBox);

    m_collectButton = okButton(QStringLiteral("采集"), QSize(48, 25));
    m_grabButton = okButton(QStringLiteral("抢购"), QSize(48, 25));
    m_pauseButton = okButton(QStringLiteral("暂停"), QSize(48, 25));
    // Timed start beside the grab button: its time field ends this row, its button the next. The
    // column has no room for a row of its own; the countdown and progress lines go below the table.
    m_timedStart = new TimedStartBar(m_grabButton, box);
    m_timedStart->setStartCheck([this] { return startProblem(); });
    m_timedStart->hide();
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(m_collectButton);
    runRow->addWidget(m_grabButton);
    runRow->addWidget(m_pauseButton);
    runRow->addWidget(m_timedStart->timeEdit());

    m_clearButton = okButton(QStringLiteral("清空所有"), QSize(72, 25));
    m_selectAllButton = okButton(QStringLiteral("全选"), QSize(72, 25));
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(m_clearButton);
    tableRow->addWidget(m_selectAllButton);
    tableRow->addWidget(m_timedStart->startButton());

    // Collection progress, countdown and run progress are placed below the table by the constructor.
    m_progressLabel = new QLabel(this);
    m_progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Wide enough for a long collection's figures whatever the labels beside it show.
    m_progressLabel->setMinimumWidth(m_progressLabel->fontMetrics().horizontalAdvance(QStringLiteral("页 99/99  图 999/999")));
    connect(m_collector, &ListPageCollector::progressChanged, this, &EnumQiangPage::showProgress);
    m_runStatus = new RunStatusPanel(m_table, ApplyStateColumn, ProductStateColumn, QStringLiteral("勾选 %1 个商品"), this);

    auto* layout = new QVBoxLayout(box);
    layout->addLayout(pageRow);
    layout->addLayout(runRow);
    layout->addLayout(tableRow);
    makeCompact(layout);

    connect(m_collectButton, &QPushButton::clicked, this, &EnumQiangPage::slotCaiJi);
    connect(m_grabButton, &QPushButton::clicked, this, &EnumQiangPage::slotQiangGou);
    connect(m_pauseButton, &QPushButton::clicked, this, &EnumQiangPage::slotPause);
    connect(m_clearButton, &QPushButton::clicked, this, &EnumQiangPage::slotClear);
    connect(m_selectAllButton, &QPushButton::clicked, this, &EnumQiangPage::slotQuanXuan);
    return box;
}

QWidget* EnumQiangPage::buildDirectoryBox()
{
    auto* box = new QGroupBox(QStringLiteral("目录"), this);
    m_directoryRadio = new QRadioButton(QStringLiteral("商品总汇"), box);
    m_directoryRadio->setChecked(true);
    m_directoryGroup = new QButtonGroup(this);
    m_directoryGroup->setExclusive(true);
    m_directoryGroup->addButton(m_directoryRadio, 0);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(m_directoryRadio);
    makeCompact(layout);
    connect(m_directoryGroup, &QButtonGroup::idClicked, this, &EnumQiangPage::slotDirClick);
    return box;
}

QWidget* EnumQiangPage::buildSortBox()
{
    auto* box = new QGroupBox(QStringLiteral("排序方式"), this);
    m_defaultCombo = new QComboBox(box);
    m_timeCombo = new QComboBox(box);
    m_popularityCombo = new QComboBox(box);
    m_priceCombo = new QComboBox(box);
    m_copiesCombo = new QComboBox(box);

    m_defaultCombo->addItem(QStringLiteral("按照网站默认"));
    // Connected before the items go in: filling them sets the order to "asc".
    const QList<QPair<QComboBox*, QStringList>> sortedCombos = {
        {m_timeCombo, {QStringLiteral("时间从长往短"), QStringLiteral("时间从短往长")}},
        {m_popularityCombo, {QStringLiteral("人气从低到高"), QStringLiteral("人气从高到低")}},
        {m_priceCombo, {QStringLiteral("价格从低到高"), QStringLiteral("价格从高到低")}},
        {m_copiesCombo, {QStringLiteral("份数从少到多"), QStringLiteral("份数从多到少")}},
    };
    for (const auto& combo : sortedCombos) {
        connect(combo.first, &QComboBox::currentIndexChanged, this, &EnumQiangPage::slotPaixuComobo);
        combo.first->addItems(combo.second);
    }

    m_sortGroup = new QButtonGroup(this);
    m_sortGroup->setExclusive(true);
    auto* layout = new QVBoxLayout(box);
    for (int id = 0; id < 5; ++id) {
        auto* radio = new QRadioButton(box);
        m_sortGroup->addButton(radio, id);
        auto* row = new QHBoxLayout;
        row->addWidget(radio, 1);
        row->addWidget(sortCombo(id), 12);
        layout->addLayout(row);
        sortCombo(id)->setEnabled(id == 0);
    }
    makeCompact(layout);
    m_sortGroup->button(0)->setChecked(true);
    connect(m_sortGroup, &QButtonGroup::idClicked, this, &EnumQiangPage::slotPaixuRadioClick);
    return box;
}

QWidget* EnumQiangPage::buildCategoryBox()
{
    auto* box = new QGroupBox(QStringLiteral("分类"), this);
    m_categoryGroup = new QButtonGroup(this);
    m_categoryGroup->setExclusive(true);
    // Three to a row: six rows of two do not fit beside the table at 1060 x 600.
    constexpr int kColumns = 3;
    auto* grid = new QGridLayout(box);
    for (int id = 0; id < ListUrls::categoryCount(); ++id) {
        auto* radio = new QRadioButton(ListUrls::categoryLabel(id), box);
        m_categoryGroup->addButton(radio, id);
        grid->addWidget(radio, id / kColumns, id % kColumns);
    }
    makeCompact(grid);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    m_categoryGroup->button(0)->setChecked(true);
    connect(m_categoryGroup, &QButtonGroup::idClicked, this, &EnumQiangPage::slotFenLeiClick);
    return box;
}

void EnumQiangPage::initTable()
{
    ProductTable::setup(m_table,
                        {QStringLiteral("商品名称"), QStringLiteral("缩略图"), QStringLiteral("下单价"),
                         QStringLiteral("剩余份数"), QStringLiteral("抢购价"), QStringLiteral("申请状态"),
                         QStringLiteral("商品状态"), QStringLiteral("商品链接(双击可打开)"), QStringLiteral("图片链接")},
                        {135, 50, 80, 60, 65, 65, 65, 165, 165});
    ProductTable::showFullStateTexts(m_table, {ApplyStateColumn, ProductStateColumn});
    new ColumnFitter(m_table,
        {{135, 50, 80, 60, 65, 65, 65, 165, 165}, {ApplyStateColumn, ProductStateColumn},
            {NameColumn, LinkColumn, ImageLinkColumn}, {100, 70, 60}});
}

QComboBox* EnumQiangPage::sortCombo(int id) const
{
    switch (id) {
    case 0:
        return m_defaultCombo;
    case 1:
        return m_timeCombo;
    case 2:
        return m_popularityCombo;
    case 3:
        return m_priceCombo;
    case 4:
        return m_copiesCombo;
    default:
        return nullptr;
    }
}

void EnumQiangPage::showNotice(const QString& text)
{
    G_COMMON->showMessageBox(kNoticeTitle, QStringLiteral("<font color='red' size=5><B>%1</B></font>").arg(text), this);
}

bool EnumQiangPage::waitingMode() const
{
    return m_jianLouCheckBox->isChecked() && G_ENUM_JIANLOU == 1;
}

void EnumQiangPage::slotQuanXuan()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* old = m_table->item(row, NameColumn);
        QTableWidgetItem* item = ProductTable::centeredItem(old ? old->text() : QString());
        item->setCheckState(Qt::Checked);
        m_table->setItem(row, NameColumn, item);
    }
}

void EnumQiangPage::slotClear()
{
    if (!MessageBoxes::question(kNoticeTitle, QStringLiteral("是否确定清空所有采集数据？"), nullptr))
        return;
    m_table->setRowCount(0);
    m_table->clearContents();
}

void EnumQiangPage::slotEnumJianLou(int state)
{
    qDebug() << "value" << state;
    int value = 0;
    if (state == Qt::Unchecked)
        value = 0;
    else if (state == Qt::Checked)
        value = 1;
    else
        return;
    ConfigFile::writeInt(QStringLiteral("main/enum_jianlou"), value);
    G_ENUM_JIANLOU = value;
}

void EnumQiangPage::slotPaixuComobo(int index)
{
    const QString order = ListUrls::sortOrder(index);
    if (!order.isEmpty())
        m_sortOrder = order;
}

void EnumQiangPage::slotPaixuRadioClick(int id)
{
    const QString key = ListUrls::sortKey(id);
    if (key.isEmpty())
        return;
    m_sortKey = key;
    for (int row = 0; row < 5; ++row)
        sortCombo(row)->setEnabled(row == id);
}

void EnumQiangPage::slotFenLeiClick(int id)
{
    const QString code = ListUrls::categoryCode(id);
    if (!code.isEmpty())
        m_categoryCode = code;
}

void EnumQiangPage::slotDirClick(int) { }

void EnumQiangPage::slotTableDoubleClicked(const QModelIndex& index)
{
    if (index.column() != LinkColumn && index.column() != ImageLinkColumn)
        return;
    if (const QTableWidgetItem* item = m_table->currentItem())
        ExternalLinks::open(QUrl(item->text()));
}

void EnumQiangPage::slotChangeTableTest(int row, int column)
{
    // Styling the cell changes it again; those nested changes need no handling.
    if (m_stylingCell)
        return;
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item)
        return;
    m_stylingCell = true;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    if (item->textAlignment() != int(centred))
        item->setTextAlignment(centred);
    if (item->checkState() == Qt::Checked)
        G_COMMON->setItemStyle(item, QString(), kResultColor, true);
    else if (column == NameColumn)
        G_COMMON->setItemStyle(item, QString(), QColor(0, 0, 0), false);
    m_stylingCell = false;
}

void EnumQiangPage::slotTableClicked(const QModelIndex& index)
{
    if (index.column() != ThumbnailColumn)
        return;
    const QTableWidgetItem* item = m_table->item(index.row(), ImageLinkColumn);
    const QString imageLink = item ? item->text() : QString();
    ProductTable::showPreview(G_COMMON->getUrlPixmap(imageLink));
}

// ---- collecting ----

void EnumQiangPage::slotCaiJi()
{
    // The button is disabled while a collection runs; a click that got through anyway is ignored.
    if (m_collector->isRunning())
        return;
    const int fromPage = ListUrls::pageNumber(m_fromPageEdit->text());
    const int toPage = ListUrls::pageNumber(m_toPageEdit->text());
    switch (ListUrls::checkRange(fromPage, toPage)) {
    case ListUrls::RangeCheck::WrongOrder:
        showNotice(QStringLiteral("采集页数必须按照从小到达顺序"));
        return;
    case ListUrls::RangeCheck::NotPositive:
        showNotice(QStringLiteral("采集页数必须都大于0"));
        return;
    case ListUrls::RangeCheck::Ok:
        break;
    }

    const QString base = G_ALL_GOODS_URL;
    // Read once: the addresses and the cutting of every page follow the same choice.
    const bool waiting = waitingMode();
    m_collection = Collection();
    m_collection.waiting = waiting;
    m_collection.logCategoryBase = m_sortKey == QLatin1String("default");
    m_collection.categoryBase = ListUrls::categoryBase(base, m_categoryCode);
    for (int page = fromPage; page <= toPage; ++page)
        m_collection.urls << ListUrls::pageUrl(base, m_sortKey, m_sortOrder, m_categoryCode, waiting, page);

    // Waits here until every page and picture is in, as a one-by-one collection did; the window stays live.
    QPointer<EnumQiangPage> self(this);
    QEventLoop loop;
    connect(m_collector, &ListPageCollector::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer closing;
    connect(&closing, &QTimer::timeout, &loop, [this, &loop] {
        if (!AppShutdown::isClosing())
            return;
        m_collector->stop();
        loop.quit();
    });
    closing.start(50);
    m_collectButton->setEnabled(false);
    m_collector->start(m_collection.urls);
    if (m_collector->isRunning())
        loop.exec();
    if (!self)
        return;
    m_collector->stop();
    m_collectButton->setEnabled(!m_grabRunning);
    if (AppShutdown::isClosing())
        return;

    if (m_collector->pagesCameBack() == 0) {
        const FetchResult failed = m_collector->firstFailure().value_or(FetchResult());
        qDebug() << "caiji_failed" << failed.url << failed.failureReason();
        showNotice(collectionFailure(failed, m_collection.urls.size()));
        return;
    }
    showNotice(QStringLiteral("所有商品已经采集完毕!"));
    m_grabButton->setEnabled(!m_grabRunning && !GrabRunLock::instance()->heldByOther(m_run));
}

QString EnumQiangPage::collectionFailure(const FetchResult& failed, int pages)
{
    QString text = QStringLiteral("没有采集到商品：无法打开 %1（%2）")
                       .arg(failed.url.toHtmlEscaped(), failed.failureReason().toHtmlEscaped());
    if (pages > 1)
        text += QStringLiteral("，其余 %1 页也都无法打开").arg(pages - 1);
    return text + QStringLiteral("。请检查网络或设置里的商品列表地址。");
}

void EnumQiangPage::takeListPage(int index, const FetchResult& page)
{
    // The window is closing: nothing more is cut or asked for.
    if (AppShutdown::isClosing()) {
        m_collector->stop();
        return;
    }
    // Logged as each page is cut, so the lines read as in a collection of one page after the other.
    if (m_collection.logCategoryBase)
        qDebug() << "goodurlgoodurl" << m_collection.categoryBase;
    qDebug() << "goodurl" << m_collection.urls.value(index);
    insertListPage(page.text(), m_collection.waiting);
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
    insertListPage(page, waitingMode());
}

void EnumQiangPage::insertListPage(const QString& page, bool waiting)
{
    QSet<QString> known;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = m_table->item(row, LinkColumn))
            known.insert(item->text());
    }
    const ListPageResult result = ListPageParser::parse(page, waiting, known);
    // The page's rows go in at once; each thumbnail label is made when its picture has come.
    int row = m_table->rowCount();
    m_table->setRowCount(row + int(result.products.size()));
    // New cells come styled as the cell-changed handler would leave them, so it need not hear of them.
    const QSignalBlocker quiet(m_table);
    const int first = row;
    // One change notice for the page's cells instead of one per cell: the view repaints the rows once,
    // and nothing else listens to the table's model.
    QAbstractItemModel* model = m_table->model();
    {
        const QSignalBlocker quietModel(model);
        for (const ListProduct& product : result.products)
            appendProductRow(row++, product);
    }
    if (row > first)
        emit model->dataChanged(model->index(first, 0), model->index(row - 1, model->columnCount() - 1));
    for (int at = first; at < row; ++at) {
        const QString& imageLink = result.products.at(at - first).imageLink;
        if (imageLink.isEmpty())
            ProductTable::setThumbnail(m_table, at, ThumbnailColumn, QPixmap());
        else
            fetchThumbnail(ProductTable::rowHandle(m_table, at), imageLink);
    }
}

void EnumQiangPage::fetchThumbnail(const QPersistentModelIndex& handle, const QString& imageLink)
{
    // The picture lands on its own row, wherever that is by then; a row that went gets nothing.
    QPointer<EnumQiangPage> self(this);
    auto land = [self, handle](const QByteArray& bytes) {
        const int row = ProductTable::rowOf(handle);
        if (!self || row < 0)
            return;
        QPixmap picture;
        picture.loadFromData(bytes);
        ProductTable::setThumbnail(self->m_table, row, ThumbnailColumn, picture);
    };
    auto wanted = [handle] { return ProductTable::rowOf(handle) >= 0; };
    if (m_collector->isRunning())
        m_collector->fetchPicture(imageLink, land, wanted);
    else
        m_fetches->get(
            imageLink, [land](const FetchResult& picture) { land(picture.body); }, wanted);
}

void EnumQiangPage::appendProductRow(int row, const ListProduct& product)
{
    QTableWidgetItem* name = ProductTable::centeredItem(product.title);
    name->setCheckState(Qt::Unchecked);
    // Styled as the cell-changed handler styles an unticked name, so that handler changes nothing.
    G_COMMON->setItemStyle(name, QString(), QColor(0, 0, 0), false);
    m_table->setItem(row, NameColumn, name);
    m_table->setItem(row, OrderPriceColumn, ProductTable::centeredItem(product.orderPrice));
    m_table->setItem(row, RemainingColumn, ProductTable::centeredItem(product.remaining));
    m_table->setItem(row, GrabPriceColumn, ProductTable::centeredItem(product.grabPrice));

    QTableWidgetItem* applyState = ProductTable::centeredItem(QString());
    G_COMMON->setItemStyle(applyState, QStringLiteral("待申请"), kCollectedColor, false);
    m_table->setItem(row, ApplyStateColumn, applyState);
    QTableWidgetItem* productState = ProductTable::centeredItem(QString());
    G_COMMON->setItemStyle(productState, product.state, kCollectedColor, false);
    m_table->setItem(row, ProductStateColumn, productState);

    m_table->setItem(row, LinkColumn, ProductTable::centeredItem(product.link));
    m_table->setItem(row, ImageLinkColumn, ProductTable::centeredItem(product.imageLink));
}

// ---- grab run ----

bool EnumQiangPage::hasCheckedRow() const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* item = m_table->item(row, NameColumn);
        if (item && item->checkState() == Qt::Checked)
            return true;
    }
    return false;
}

QList<EnumQiangPage::Entry> EnumQiangPage::getCheckedRows() const
{
    QList<Entry> entries;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* item = m_table->item(row, NameColumn);
        if (!item || item->checkState() != Qt::Checked)
            continue;
        const QTableWidgetItem* link = m_table->item(row, LinkColumn);
        entries.append({ProductTable::rowHandle(m_table, row), link ? link->text() : QString()});
    }
    return entries;
}

bool EnumQiangPage::isTicked(const QPersistentModelIndex& handle) const
{
    const int row = ProductTable::rowOf(handle);
    if (row < 0)
        return false;
    const QTableWidgetItem* item = m_table->item(row, NameColumn);
    return item && item->checkState() == Qt::Checked;
}

QString EnumQiangPage::showResult(const QPersistentModelIndex& handle, const QString& result, int pass)
{
    const int row = ProductTable::rowOf(handle);
    if (row < 0)
        return QString();
    const EnumGrabStates states = EnumGrabStates::forResult(result, pass, G_ENUM_JIANLOU);
    if (states.isEmpty())
        return QString();
    QTableWidgetItem* applyState = m_table->item(row, ApplyStateColumn);
    if (!applyState) {
        applyState = ProductTable::centeredItem(QString());
        m_table->setItem(row, ApplyStateColumn, applyState);
    }
    G_COMMON->setItemStyle(applyState, states.applyState, kResultColor, true);
    QTableWidgetItem* productState = m_table->item(row, ProductStateColumn);
    if (!productState) {
        productState = ProductTable::centeredItem(QString());
        m_table->setItem(row, ProductStateColumn, productState);
    }
    G_COMMON->setItemStyle(productState, states.productState, kResultColor, true);
    productState->setToolTip(QString());
    return states.applyState;
}

QString EnumQiangPage::showOpenFailure(const GrabRunRow& runRow, const QString& reason)
{
    const int row = ProductTable::rowOf(runRow.row);
    if (row < 0)
        return QString();
    QTableWidgetItem* productState = m_table->item(row, ProductStateColumn);
    if (!productState) {
        productState = ProductTable::centeredItem(QString());
        m_table->setItem(row, ProductStateColumn, productState);
    }
    ProductTable::markOpenFailure(productState, runRow.link, reason);
    return ProductTable::openFailureText();
}

void EnumQiangPage::runStarts()
{
    // A pause asked for before this run is not this run's.
    G_ENUM_PAUSE = false;
    m_collectButton->setEnabled(false);
    m_grabButton->setEnabled(false);
    m_grabRunning = true;
}

void EnumQiangPage::runEnds(int reason)
{
    if (reason == GrabRunCoordinator::Paused)
        qDebug() << "暂停所有操作";
    G_ENUM_PAUSE = false;
    m_collectButton->setEnabled(true);
    m_grabButton->setEnabled(!GrabRunLock::instance()->heldByOther(m_run));
    m_grabRunning = false;
}

void EnumQiangPage::waitBeforePass(int, bool)
{
    G_COMMON->waitMsec(250);
}

bool EnumQiangPage::pauseRequested() const
{
    return G_ENUM_PAUSE;
}

bool EnumQiangPage::hasRows() const
{
    return m_table->rowCount() > 0;
}

QList<GrabRunRow> EnumQiangPage::rowsOfPass(int)
{
    const QList<Entry> entries = getCheckedRows();
    QStringList texts;
    QList<GrabRunRow> rows;
    for (const Entry& entry : entries) {
        texts << entry.text();
        rows.append({entry.row, entry.link});
    }
    qDebug() << "start_chongxin_meiju" << texts;
    return rows;
}

GrabRunPage::RowCheck EnumQiangPage::checkRow(GrabRunRow& row, int)
{
    qDebug() << "ssssurl" << row.link;
    return isTicked(row.row) ? RowCheck::Apply : RowCheck::Skip;
}

void EnumQiangPage::rowStarts(const GrabRunRow&)
{
    qDebug() << "startClickUrlLink_start";
}

QString EnumQiangPage::takeResult(const GrabRunRow& row, QString& caption, int pass, int position)
{
    qDebug() << "getstr" << caption;
    if (caption.trimmed().isEmpty())
        caption = QStringLiteral("还有机会");
    const QString state = showResult(row.row, caption, pass);
    qDebug() << "current_url" << row.link;
    qDebug() << "qiang_num_id" << pass << position;
    return state;
}

void EnumQiangPage::showSessionLost(const GrabRunRow& runRow)
{
    const int row = ProductTable::rowOf(runRow.row);
    if (row < 0)
        return;
    QTableWidgetItem* applyState = m_table->item(row, ApplyStateColumn);
    if (!applyState) {
        applyState = ProductTable::centeredItem(QString());
        m_table->setItem(row, ApplyStateColumn, applyState);
    }
    G_COMMON->setItemStyle(applyState, GrabRunCoordinator::kSessionLostState, kResultColor, true);
}

QString EnumQiangPage::startProblem() const
{
    if (!hasCheckedRow())
        return QStringLiteral("请检查是否采集到或是否选择商品");
    if (!G_LOGGED_IN)
        return QStringLiteral("请先登录，再抢购。");
    return QString();
}

void EnumQiangPage::slotQiangGou()
{
    const QString problem = startProblem();
    if (!problem.isEmpty()) {
        showNotice(problem);
        return;
    }
    m_run->run();
}

void EnumQiangPage::slotPause()
{
    // A countdown going on is what the pause button stops first.
    if (m_timedStart->cancelIfActive())
        return;
    // While a run goes on it can always be paused, also after its rows were cleared.
    if (m_table->rowCount() == 0 && !m_grabRunning) {
        showNotice(QStringLiteral("表中没有商品信息,无需暂停。"));
        return;
    }
    // Only a run that goes on can be paused: a request without one would end the next run at once.
    if (MessageBoxes::question(kNoticeTitle, QStringLiteral("是否暂停所有枚举抢购？"), nullptr) && m_grabRunning)
        G_ENUM_PAUSE = true;
}

bool EnumQiangPage::isCollecting() const
{
    return m_collector->isRunning();
}

void EnumQiangPage::setRequestsPerHost(int requests)
{
    m_fetches->setPerHostLimit(requests);
}

void EnumQiangPage::pauseRunNow()
{
    if (m_grabRunning)
        G_ENUM_PAUSE = true;
}
