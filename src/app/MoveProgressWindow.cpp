#include "app/MoveProgressWindow.h"

#include "config/ConfigValues.h"

#include <QCloseEvent>
#include <QCoreApplication>

MoveProgressWindow::MoveProgressWindow(QWidget* parent)
    : QProgressDialog(parent)
{
    setWindowTitle(G_SOFT_TITLE);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setCancelButton(nullptr);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setMinimumWidth(360);
    setRange(0, 0);
    setLabelText(QStringLiteral("正在整理申请记录…"));
}

void MoveProgressWindow::showMoved(qint64 done, qint64 total)
{
    if (total > 0) {
        // The bar goes in thousandths: counts of records may pass an int's range.
        setRange(0, 1000);
        setValue(int(qMin(done, total) * 1000 / total));
        setLabelText(QStringLiteral("正在整理申请记录…\n已整理 %1 / %2 条").arg(done).arg(total));
    }
    QCoreApplication::processEvents();
}

void MoveProgressWindow::closeEvent(QCloseEvent* event)
{
    // Stopping half-way would leave the move for the next start; the window goes when it is done.
    event->ignore();
}
