#pragma once

#include <QWidget>

class QLabel;
class PushButton2;

// Slim title bar with the minimise, maximise and close image buttons. A double click on the bar
// maximises the window or gives it back its size, as the middle button does.
class TitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleWidget(QWidget* parent = nullptr);
    void setTitleText(const QString& text);
    // The middle button shows what a click does: maximise, or give the window back its size.
    void setMaximizedLook(bool maximized);

    QLabel* titleLabel() const { return m_titleLabel; }
    PushButton2* minButton() const { return m_minButton; }
    PushButton2* maxButton() const { return m_maxButton; }
    PushButton2* closeButton() const { return m_closeButton; }

signals:
    void sigShowMin();
    void sigShowMaxRestore();
    // The close button; the window decides what closing means.
    void sigClose();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_titleLabel = nullptr;
    PushButton2* m_minButton = nullptr;
    PushButton2* m_maxButton = nullptr;
    PushButton2* m_closeButton = nullptr;
};
