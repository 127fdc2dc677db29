#pragma once

class QSize;
class QWidget;

// The main window's size and place (and whether it was maximised), kept from one start to the next
// in window.ini beside the configuration file (key window/geometry).
namespace WindowPlacement {

// The kept size and place; the default size when nothing was kept or what was kept is unreadable.
// A place that is on no screen now is moved onto one.
void restore(QWidget* window, const QSize& defaultSize);
void save(const QWidget* window);

} // namespace WindowPlacement
