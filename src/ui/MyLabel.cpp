#include "ui/MyLabel.h"

#include <QMouseEvent>

MyLabel::MyLabel(QWidget* parent) : QLabel(parent) {}

void MyLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Accepted here, so the release does not travel on to the parent tile and count twice.
    event->accept();
    emit clicked();
}
