#include "ui/PushButton2.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

PushButton2::PushButton2(QWidget* parent)
    : QPushButton(parent)
{
    // Inside a dialog (the main window is one) a push button that may take focus becomes its
    // default button, and Return in any field would then click it: title-bar buttons never are.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::NoFocus);
}

void PushButton2::loadPixmap(const QString& pictureName)
{
    m_pictureName = pictureName;
    // A name without suffix is found by trying the supported image suffixes (min -> min.png).
    setFixedSize(QPixmap(pictureName).size());
}

void PushButton2::enterEvent(QEnterEvent*)
{
    m_status = Hover;
    update();
}

void PushButton2::leaveEvent(QEvent*)
{
    m_status = Normal;
    update();
}

void PushButton2::mousePressEvent(QMouseEvent* event)
{
    // The base class's press handling is not run: clicked() is ours alone.
    if (event->button() != Qt::LeftButton)
        return;
    m_mousePressed = true;
    m_status = Pressed;
    update();
}

void PushButton2::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_mousePressed || !rect().contains(event->position().toPoint()))
        return;
    m_mousePressed = false;
    m_status = Hover;
    update();
    emit clicked();
}

void PushButton2::paintEvent(QPaintEvent*)
{
    QString name = m_pictureName;
    if (m_status == Hover)
        name += QStringLiteral("_hover");
    else if (m_status == Pressed)
        name += QStringLiteral("_pressed");
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(name));
}
