#pragma once

#include <QWidget>

// Second tab: the user's own product links, stored between runs, and their grab run.
class ZiQiangPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZiQiangPage(QWidget* parent = nullptr);
};
