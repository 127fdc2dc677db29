/*
 * Works out which edges of a window the mouse is near, and uses that for both the pointer shape
 * and the start of a resize. The functions keep no state between calls: each takes the window's
 * current size and the event's position afresh. After press succeeds, the window system carries
 * out the resize.
 */
#include "ui/WindowEdgeResize.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

Qt::Edges WindowEdgeResize::edgesAt(const QSize& size, const QPoint& pos, int rim)
{
    Qt::Edges edges;
    if (pos.x() < rim)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - rim)
        edges |= Qt::RightEdge;
    // Tested apart from x so that a corner yields two edges: in a 100 by 80 window with rim 4, (2,
    // 78) gives left and bottom.
    if (pos.y() < rim)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - rim)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape WindowEdgeResize::cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top-left and bottom-right lie on the diagonal that falls to the right; the other two
        // corners take the opposite one.
        const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

namespace {

bool resizable(const QWidget* window)
{
    return !window->isMaximized() && !window->isFullScreen() && window->minimumSize() != window->maximumSize();
}

} // namespace

bool WindowEdgeResize::press(QWidget* window, const QMouseEvent* event)
{
    // The window handle is null until the native window exists, and startSystemResize needs it.
    if (event->button() != Qt::LeftButton || !resizable(window) || !window->windowHandle())
        return false;
    const QPoint pos = window->mapFromGlobal(event->globalPosition().toPoint());
    const Qt::Edges edges = edgesAt(window->size(), pos);
    return edges && window->windowHandle()->startSystemResize(edges);
}

void WindowEdgeResize::hover(QWidget* window, const QMouseEvent* event)
{
    // With a button held, a drag or resize may be under way, so the pointer keeps its shape.
    if (event->buttons() != Qt::NoButton)
        return;
    const QPoint pos = window->mapFromGlobal(event->globalPosition().toPoint());
    const Qt::Edges edges = resizable(window) ? edgesAt(window->size(), pos) : Qt::Edges();
    if (edges)
        window->setCursor(cursorFor(edges));
    else
        window->unsetCursor();
}
