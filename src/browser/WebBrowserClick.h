#pragma once

#include <QObject>
#include <QString>

// Drives one browser window: loads pages and waits for them, fills and submits the login form,
// clicks a product page's apply button. Created by the login panel, one per login attempt.
class WebBrowserClick : public QObject
{
    Q_OBJECT

public:
    WebBrowserClick();
    ~WebBrowserClick() override;

    void setLoginUrl(const QString& url);
    void showBrowserMaximized();
    bool navigateAndWait(const QString& url);
    bool fillLoginForm(const QString& account, const QString& password);
    void login(const QString& account, const QString& password);
    bool clickApplyButton(const QString& url, QString& buttonText);

    // Destroys every driver still alive (called once before the application object goes).
    static void destroyAll();

signals:
    void sigLoginSucess();
    void sigLoginFail();

private:
    QString m_loginUrl;
};
