#pragma once

#include <QHash>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login panel beside the tab pages: logs a site account in through a browser driver of the
// account's session (AccountSession, which keeps G_LOGIN_BROWSERS and G_LOGGED_IN) and shows its
// state. A login is kept for the next start in the account's browser profile until the user logs out.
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
    // A kept login from an earlier run: checked on the site in the background after start.
    void slotRestoreLogin();
    // Forgets the kept login of the account and leaves the panel logged out.
    void slotLogout();

private:
    // The label follows the account's state.
    void showState();
    // True when no run goes on, or the user chose to stop it for a login change.
    // loggingIn: for 登录, which during a renewal only takes its place (nothing is left then).
    bool leaveRunningGrab(bool loggingIn);

    // Logins that failed without the site's answer; never reset: after the third of a run no retry
    // is made. A refused password is not counted: it is never retried.
    int m_failCount = 0;
    QCheckBox* m_showPasswdBox = nullptr;
    QLineEdit* m_passwdEdit = nullptr;
    QLineEdit* m_accountEdit = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_logoutButton = nullptr;
};
