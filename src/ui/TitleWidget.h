#pragma once

#include <QWidget>

class QLabel;
class PushButton2;

// Slim title bar with the minimise and close image buttons.
class TitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleWidget(QWidget* parent = nullptr);
    void setTitleText(const QString& text);

    QLabel* titleLabel() const { return m_titleLabel; }
    PushButton2* minButton() const { return m_minButton; }
    PushButton2* closeButton() const { return m_closeButton; }

signals:
    void sigShowMin();

public slots:
    // Ends the process at once with -1: no window is closed first.
    void slotCloseApp();

private:
    QLabel* m_titleLabel = nullptr;
    PushButton2* m_minButton = nullptr;
    PushButton2* m_closeButton = nullptr;
};
