#include "grab/ApplyHistoryPage.h"

#include "config/ConfigValues.h"
#include "grab/ProductTable.h"
#include "history/ApplyHistoryCsv.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kAllDays = QStringLiteral("全部日期");
const QString kAllStates = QStringLiteral("全部状态");

} // namespace

ApplyHistoryPage::ApplyHistoryPage(QWidget* parent)
    : QWidget(parent)
{
    // Start-up: the table is made when missing and old records go.
    const ApplyHistoryStore store;
    store.prepare();
    const int days = G_HISTORY_DAYS > 0 ? G_HISTORY_DAYS : ApplyHistoryStore::kDefaultRetentionDays;
    const int removed = store.removeOlderThan(days, QDateTime::currentDateTime());
    if (removed > 0)
        qDebug() << "apply_log_pruned" << removed << days;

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

    m_table = new QTableWidget(this);
    ProductTable::setup(m_table,
        {QStringLiteral("时间"), QStringLiteral("账号"), QStringLiteral("页面"), QStringLiteral("商品名称"),
            QStringLiteral("按钮文字"), QStringLiteral("申请状态"), QStringLiteral("商品状态"), QStringLiteral("轮次"),
            QStringLiteral("商品链接(双击可打开)")},
        {135, 55, 80, 140, 70, 120, 65, 40, 200});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(22);

    auto* box = new QGroupBox(QStringLiteral("申请记录"), this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 2, 4, 4);
    boxLayout->addLayout(filterRow);
    boxLayout->addWidget(m_table);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(box);

    connect(m_dayFilter, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            fillTable();
    });
    connect(m_stateFilter, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            fillTable();
    });
    connect(m_refreshButton, &QPushButton::clicked, this, &ApplyHistoryPage::reload);
    connect(m_exportButton, &QPushButton::clicked, this, &ApplyHistoryPage::slotExport);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != ColLink)
            return;
        if (const QTableWidgetItem* item = m_table->item(row, column))
            ExternalLinks::open(QUrl(item->text().trimmed()));
    });
    reload();
}

void ApplyHistoryPage::showEvent(QShowEvent* event)
{
    reload();
    QWidget::showEvent(event);
}

void ApplyHistoryPage::reload()
{
    fillFilters();
    fillTable();
}

void ApplyHistoryPage::fillFilters()
{
    const ApplyHistoryStore store;
    const QVariant day = m_dayFilter->currentData();
    const QString state = m_stateFilter->currentIndex() > 0 ? m_stateFilter->currentText() : QString();
    m_filling = true;
    m_dayFilter->clear();
    m_dayFilter->addItem(kAllDays);
    for (const QDate& each : store.days())
        m_dayFilter->addItem(each.toString(QStringLiteral("yyyy-MM-dd")), each);
    const int dayIndex = day.isValid() ? m_dayFilter->findData(day) : 0;
    m_dayFilter->setCurrentIndex(qMax(0, dayIndex));
    m_stateFilter->clear();
    m_stateFilter->addItem(kAllStates);
    m_stateFilter->addItems(store.productStates());
    const int stateIndex = state.isEmpty() ? 0 : m_stateFilter->findText(state);
    m_stateFilter->setCurrentIndex(qMax(0, stateIndex));
    m_filling = false;
}

void ApplyHistoryPage::fillTable()
{
    const QDate day = m_dayFilter->currentData().toDate();
    const QString state = m_stateFilter->currentIndex() > 0 ? m_stateFilter->currentText() : QString();
    m_shown = ApplyHistoryStore().load(day, state);
    m_table->setRowCount(0);
    m_table->setRowCount(m_shown.size());
    for (int row = 0; row < m_shown.size(); ++row) {
        const ApplyRecord& r = m_shown.at(row);
        const QStringList texts = {r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.account, r.tab, r.title,
            r.caption, r.applyState, r.productState, QString::number(r.pass), r.link};
        for (int column = 0; column < texts.size(); ++column) {
            QTableWidgetItem* item = ProductTable::centeredItem(texts.at(column));
            item->setToolTip(texts.at(column));
            m_table->setItem(row, column, item);
        }
    }
    m_summary->setText(QStringLiteral("共 %1 条").arg(m_shown.size()));
}

void ApplyHistoryPage::showNotice(const QString& text, const QString& color)
{
    G_COMMON->showMessageBox(QStringLiteral("提示"),
        QStringLiteral("<font color='%1' size=4><B>%2</B></font>").arg(color, text.toHtmlEscaped()), this);
}

bool ApplyHistoryPage::exportTo(const QString& path)
{
    QString error;
    if (!ApplyHistoryCsv::write(path, m_shown, &error)) {
        qDebug() << "apply_log_export_fail" << error;
        showNotice(error, QStringLiteral("red"));
        return false;
    }
    showNotice(QStringLiteral("已导出 %1 条申请记录到 %2").arg(m_shown.size()).arg(QDir::toNativeSeparators(path)),
        QStringLiteral("green"));
    return true;
}

void ApplyHistoryPage::slotExport()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested
        = folder + QStringLiteral("/申请记录-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出申请记录"), suggested, QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    exportTo(path);
}
