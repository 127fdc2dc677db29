#include "browser/BrowserWindow.h"

#include <QCloseEvent>

BrowserWindow::BrowserWindow()
    : QWebEngineView(static_cast<QWidget*>(nullptr))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    m_closedByUser = true;
    hide();
}
