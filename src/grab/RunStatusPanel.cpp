#include "grab/RunStatusPanel.h"

#include "grab/ProductTable.h"
#include "run/ProductRowModel.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QColor kRunRowColour(255, 243, 176);

} // namespace

RunStatusPanel::RunStatusPanel(QTableView* table, ProductRowModel* model, const QString& rowWord, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_model(model)
    , m_rowWord(rowWord)
{
    m_progress = new QLabel(this);
    m_progress->setWordWrap(true);
    m_progress->setStyleSheet(QStringLiteral("color: rgb(0,0,204); font-weight: bold;"));
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_progress);
    layout->addWidget(m_notice);
    m_progress->hide();
    m_notice->hide();

    // Serves the columns without a delegate of their own; a column delegate takes precedence over
    // it, which is why setHighlight has to visit those too.
    m_delegate = new RunRowDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
}

bool RunStatusPanel::isRunningState(const QString& applyState)
{
    // Anchored at both ends, so the whole text must fit: "正在抢购(第2次)" and "即将上线(检测第3次)" match, a
    // bare "正在抢购" does not.
    static const QRegularExpression running(
        QStringLiteral("^(正在抢购|正在申请|继续抢购|即将上线)\\((检测)?第\\d+次\\)$"));
    return running.match(applyState).hasMatch();
}

QString RunStatusPanel::pausedText()
{
    return QStringLiteral("已暂停");
}

int RunStatusPanel::highlightedRow() const
{
    return m_delegate->runRow();
}

void RunStatusPanel::setHighlight(const QPersistentModelIndex& row)
{
    m_delegate->setRunRow(row, kRunRowColour);
    // Some columns (states, thumbnails) have delegates of their own.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // The cast gives null for a column with no delegate or one of another kind, and such
        // columns are passed over.
        if (auto* own = qobject_cast<RunRowDelegate*>(m_table->itemDelegateForColumn(column)))
            own->setRunRow(row, kRunRowColour);
    }
    // Delegates hold no link to the view's painting, so the old and new rows change colour only
    // through this update.
    m_table->viewport()->update();
}

void RunStatusPanel::runStarted()
{
    m_pass = 0;
    m_passApplied = false;
    m_notice->clear();
    m_notice->hide();
    m_progress->setText(QStringLiteral("抢购开始"));
    m_progress->show();
}

void RunStatusPanel::passStarted(int pass, int rowCount)
{
    m_passApplied = m_passApplied && pass == m_pass;
    m_pass = pass;
    m_rowCount = rowCount;
    m_progress->setText(QStringLiteral("第%1轮，%2").arg(pass).arg(m_rowWord.arg(rowCount)));
    m_progress->show();
}

void RunStatusPanel::siteWaiting(const QString& text)
{
    setHighlight(QPersistentModelIndex());
    m_progress->setText(text);
    m_progress->show();
}

void RunStatusPanel::siteBack()
{
    // siteWaiting leaves both numbers alone, so the line of the interrupted pass comes back.
    passStarted(m_pass, m_rowCount);
}

void RunStatusPanel::rowApplying(const QPersistentModelIndex& row)
{
    m_passApplied = true;
    setHighlight(row);
}

void RunStatusPanel::runEnded(bool paused, const QString& reason)
{
    setHighlight(QPersistentModelIndex());
    const int passes = m_passApplied ? m_pass : qMax(0, m_pass - 1);
    if (paused) {
        m_model->replaceApplyStates(&RunStatusPanel::isRunningState, pausedText());
        m_progress->setText(QStringLiteral("已暂停（共%1轮）").arg(passes));
    } else {
        m_progress->setText(reason.isEmpty() ? QStringLiteral("抢购已停止（共%1轮）").arg(passes) : reason);
    }
    m_progress->show();
}

void RunStatusPanel::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}
