#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class CToolButton;

// The daily participation dialog: a mood click once a day counts one day; the mail fields are
// remembered in the configuration file.
class CJiangX : public QDialog
{
    Q_OBJECT

public:
    explicit CJiangX(QWidget* parent = nullptr);

    // An address at one of the supported mail services (qq.com, 163.com, 126.com), any letter case.
    static bool isSupportedMailAddress(const QString& address);

    QLineEdit* addressEdit() const { return m_addressEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QCheckBox* saveCheck() const { return m_saveCheck; }
    QLabel* countLabel() const { return m_countLabel; }
    CToolButton* laughButton() const { return m_laughButton; }
    CToolButton* sadButton() const { return m_sadButton; }

public slots:
    void slotSaveMailCheck(int state);
    // Either mood button; both act alike.
    void slotTurnPage(const QString& mood);
    void slotMailUse();

protected:
    // Every way of closing (system close, Escape, after a mood click) stores the mail fields.
    void done(int result) override;

private:
    void saveMailFields();

    CToolButton* m_laughButton = nullptr;
    CToolButton* m_sadButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_saveCheck = nullptr;
};
