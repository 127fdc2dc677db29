#include "kit/CommonKor.h"

#include "kit/TextCut.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidgetItem>

// Placeholder fetching until the page-fetching work lands.
QString CommonKor::getUrlHtml(const QString&)
{
    return QString();
}

QPixmap CommonKor::getUrlPixmap(const QString&)
{
    return QPixmap();
}

QString CommonKor::getSubStr(const QString& source, const QString& start, const QString& end)
{
    return TextCut::getSubStr(source, start, end);
}

void CommonKor::setItemStyle(QTableWidgetItem* item, const QString& text, const QColor& color, bool bold)
{
    QFont font = QApplication::font();
    font.setBold(bold);
    item->setFont(font);
    if (!text.isEmpty())
        item->setText(text);
    item->setForeground(color);
}

void CommonKor::waitMsec(int msec)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < msec)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
