#include "ui/DropShadowWidget.h"

#include <QMouseEvent>

DropShadowWidget::DropShadowWidget(QWidget* parent) : QDialog(parent) {}

void DropShadowWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_mousePressed = true;
    m_movePoint = event->globalPosition().toPoint() - pos();
}

void DropShadowWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_mousePressed = false;
}

void DropShadowWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mousePressed)
        move(event->globalPosition().toPoint() - m_movePoint);
}

void DropShadowWidget::paintEvent(QPaintEvent*)
{
    // The background comes from the palette; nothing else is drawn.
}
