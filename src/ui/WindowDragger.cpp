/*
 * Drags a window by keeping the offset between mouse and top-left corner constant: pressed at
 * (110, 60) with the window at (100, 50), a mouse at (150, 80) puts it at (140, 70).
 */
#include "ui/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDragger::press(const QWidget* window, const QMouseEvent* event)
{
    // A maximised window stays where it is.
    if (event->button() == Qt::LeftButton && !window->isMaximized())
        m_mousePressed = true;
    m_movePoint = event->globalPosition().toPoint() - window->pos();
}

void WindowDragger::move(QWidget* window, const QMouseEvent* event) const
{
    if (m_mousePressed)
        window->move(event->globalPosition().toPoint() - m_movePoint);
}

void WindowDragger::release()
{
    m_mousePressed = false;
}
