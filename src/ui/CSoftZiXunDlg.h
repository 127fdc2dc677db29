#pragma once

#include <QDialog>

class QLabel;

// Customer-service contact: the contact number, the chat icon and an OK button that hides it; the
// dialog takes the size of its content.
class CSoftZiXunDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSoftZiXunDlg(QWidget* parent = nullptr);

    QLabel* contactLabel() const { return m_contactLabel; }

public slots:
    // Opens the chat address in the system browser; the clicked link itself is not used.
    void slotQQLinkClick(const QString& link);

private:
    QLabel* m_contactLabel = nullptr;
};
