#include "ui/ToolWidget.h"

// Placeholder until the frame widgets land.
ToolWidget::ToolWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(70);
}
