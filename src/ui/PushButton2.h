#pragma once

#include <QPushButton>

// Image push button: "<name>.png" when idle, "<name>_hover.png" under the mouse, "<name>_pressed.png"
// while held. clicked() comes only from a left press followed by a release inside the button.
class PushButton2 : public QPushButton
{
    Q_OBJECT

public:
    enum Status { Normal = 0, Hover = 1, Pressed = 2 };

    explicit PushButton2(QWidget* parent = nullptr);

    // Stores the image name (without suffix) and fixes the button to the image's size.
    void loadPixmap(const QString& pictureName);

    Status status() const { return m_status; }
    QString pictureName() const { return m_pictureName; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_pictureName;
    Status m_status = Normal;
    bool m_mousePressed = false;
};
