#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a window while the left button is held on its surface (the window has no frame to drag).
class WindowDragger
{
public:
    void press(const QWidget* window, const QMouseEvent* event);
    void move(QWidget* window, const QMouseEvent* event) const;
    void release();

    bool isPressed() const { return m_mousePressed; }

private:
    QPoint m_movePoint; // from the window's top-left corner to the mouse at the last press
    bool m_mousePressed = false;
};
