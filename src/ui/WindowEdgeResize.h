#pragma once

#include <Qt>

class QMouseEvent;
class QPoint;
class QSize;
class QWidget;

// Lets the user resize a frameless window by its rim: a press there hands the resizing to the
// window manager, and the pointer shows the way it would go. A maximised window keeps its size.
class WindowEdgeResize
{
public:
    // How wide the rim is, in pixels.
    static constexpr int kRim = 4;

    // The edges a point near the rim of a window of this size touches (none inside).
    static Qt::Edges edgesAt(const QSize& size, const QPoint& pos, int rim = kRim);
    static Qt::CursorShape cursorFor(Qt::Edges edges);

    // True when the press began a resize: the caller must not treat it as the start of a drag.
    static bool press(QWidget* window, const QMouseEvent* event);
    // Shows the resize pointer on the rim and the normal one elsewhere.
    static void hover(QWidget* window, const QMouseEvent* event);
};
