#include "ui/DropShadowWidget.h"

#include <QMouseEvent>

DropShadowWidget::DropShadowWidget(QWidget* parent) : QDialog(parent) {}

void DropShadowWidget::mousePressEvent(QMouseEvent* event)
{
    m_dragger.press(this, event);
}

void DropShadowWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_dragger.release();
}

void DropShadowWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.move(this, event);
}

void DropShadowWidget::paintEvent(QPaintEvent*)
{
    // The background comes from the palette; nothing else is drawn.
}
