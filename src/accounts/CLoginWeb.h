#pragma once

#include <QHash>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login panel beside the tab pages: logs a site account in through a browser driver and keeps
// the program-wide login state (G_LOGIN_BROWSERS, G_LOGGED_IN). A login is kept for the next start
// in the account's browser profile until the user logs out.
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
    int m_failCount = 0; // never reset: after the third failure of a run no retry is made
    QCheckBox* m_showPasswdBox = nullptr;
    QLineEdit* m_passwdEdit = nullptr;
    QLineEdit* m_accountEdit = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_logoutButton = nullptr;
    QString m_loggedInAccount;
    QHash<QObject*, QString> m_driverAccounts; // account of each login driver, for keeping the login
    int m_loginRound = 0; // grows with every login and logout: an older background check is void
};
