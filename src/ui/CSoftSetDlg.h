#pragma once

#include <QDialog>

class DailyScheduleSettings;
class PhoneNoticeSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The everyday settings: wait after each apply click, how many products are applied for at once, saved login, whether
// the login panel fills it in, whether the browser shows while logging in, notices, the tray and the start with the
// desktop, and the daily starts of both grab tabs. Nothing is written before OK.
class CSoftSetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSoftSetDlg(QWidget* parent = nullptr);
    ~CSoftSetDlg() override;

    QComboBox* intervalBox() const { return m_intervalBox; }
    QSpinBox* parallelBox() const { return m_parallelBox; }
    QLineEdit* accountEdit() const { return m_accountEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QCheckBox* saveCheck() const { return m_saveCheck; }
    QCheckBox* showCheck() const { return m_showCheck; }
    QPushButton* okButton() const { return m_okButton; }
    QCheckBox* notifyCheck() const { return m_notifyCheck; }
    QCheckBox* trayCheck() const { return m_trayCheck; }
    QCheckBox* sessionStartCheck() const { return m_sessionStartCheck; }
    QSpinBox* historyDaysBox() const { return m_historyDaysBox; }
    PhoneNoticeSettings* phoneNotice() const { return m_phoneNotice; }
    DailyScheduleSettings* schedules() const { return m_schedules; }

public slots:
    void slotSureClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialog is nearly as tall as a 1280 x 800 screen: placed over its parent before the window
    // manager has said how tall its frame is, its title bar can end above the screen. Moved whole
    // onto the screen while it is being placed (no event tells when the frame is known), never
    // after: the user may move it anywhere.
    void keepWholeOnScreen();

    int m_placingChecks = 0;
    QComboBox* m_intervalBox = nullptr;
    QSpinBox* m_parallelBox = nullptr;
    QLineEdit* m_accountEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_saveCheck = nullptr;
    QCheckBox* m_showCheck = nullptr;
    QPushButton* m_okButton = nullptr;
    QCheckBox* m_notifyCheck = nullptr;
    QCheckBox* m_trayCheck = nullptr;
    QCheckBox* m_sessionStartCheck = nullptr;
    bool m_startsWithSession = false; // as the system had it when the dialog opened
    QSpinBox* m_historyDaysBox = nullptr;
    PhoneNoticeSettings* m_phoneNotice = nullptr;
    DailyScheduleSettings* m_schedules = nullptr;
};
