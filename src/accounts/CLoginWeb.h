#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login panel beside the tab pages: logs a site account in through a browser driver and keeps
// the program-wide login state (G_LOGIN_BROWSERS, G_LOGGED_IN).
class CLoginWeb : public QWidget
{
    Q_OBJECT

public:
    explicit CLoginWeb(QWidget* parent = nullptr);

public slots:
    void slotLogin();
    void slotLoginSucess();
    void slotLoginFail();
    void slotShowPasswd(int state);

private:
    int m_failCount = 0; // never reset: after the third failure of a run no retry is made
    QCheckBox* m_showPasswdBox = nullptr;
    QLineEdit* m_passwdEdit = nullptr;
    QLineEdit* m_accountEdit = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_loginButton = nullptr;
};
