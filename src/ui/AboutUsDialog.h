#pragma once

#include "ui/WindowDragger.h"

#include <QDialog>

class QLabel;
class QPushButton;

// About the program: title, motto, version, web site and icon; draggable by its surface.
class AboutUsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutUsDialog(QWidget* parent = nullptr);

    // "程序版本:" + the title from its first "V" on (the whole title when it has none).
    static QString versionText(const QString& title);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QLabel* urlLabel() const { return m_urlLabel; }
    QPushButton* okButton() const { return m_okButton; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_urlLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    WindowDragger m_dragger;
};
