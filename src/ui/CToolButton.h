#pragma once

#include <QWidget>

class QLabel;
class MyLabel;

// One tool bar tile: an icon over a rich-text caption, tinted gold under the mouse, with rounded
// corners. myToolClicked() comes once per click on the icon, the caption or the tile itself.
class CToolButton : public QWidget
{
    Q_OBJECT

public:
    CToolButton(const QString& iconPath, QWidget* parent, int height);

    void setText(const QString& caption);
    // Window brush (255, 193, 37, alpha); 0 clear, 120 hover, 180 pressed.
    void setBackgroundAlpha(int alpha);
    int backgroundAlpha() const { return m_alpha; }

    QLabel* iconLabel() const { return m_iconLabel; }
    MyLabel* captionLabel() const { return m_captionLabel; }

signals:
    void myToolClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_iconLabel = nullptr;
    MyLabel* m_captionLabel = nullptr;
    int m_height = 0;
    int m_alpha = 0;
};
