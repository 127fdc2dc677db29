#pragma once

#include <QWidget>

// First tab: collect the site's listed products and apply for the ticked ones.
class EnumQiangPage : public QWidget
{
    Q_OBJECT

public:
    explicit EnumQiangPage(QWidget* parent = nullptr);
};
