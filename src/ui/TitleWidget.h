#pragma once

#include <QWidget>

class QLabel;

// Slim title bar with the minimise and close image buttons.
class TitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleWidget(QWidget* parent = nullptr);
    void setTitleText(const QString& text);

signals:
    void sigShowMin();

public slots:
    void slotCloseApp();

private:
    QLabel* m_titleLabel = nullptr;
};
