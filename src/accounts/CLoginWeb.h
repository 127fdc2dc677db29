#pragma once

#include <QWidget>

// The login panel beside the tab pages.
class CLoginWeb : public QWidget
{
    Q_OBJECT

public:
    explicit CLoginWeb(QWidget* parent = nullptr);
};
