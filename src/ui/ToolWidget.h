#pragma once

#include <QWidget>

// The tool bar of information and settings tiles, with the contact label and chat icon.
class ToolWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolWidget(QWidget* parent = nullptr);
};
