#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

class QWebEngineCookieStore;

// Keeps the cookies of one browser profile in a file of its own (owner-only), written at once on
// every change: the engine writes its own cookie database only now and then, and a process that
// ends abruptly would lose a fresh login. Session cookies are kept as well, expired ones dropped.
class CookieFile : public QObject
{
    Q_OBJECT

public:
    // Loads the file into `store` and follows the store's changes from then on.
    CookieFile(QWebEngineCookieStore* store, const QString& path, QObject* parent);

    // Cookies stored in `path`; expired ones and unreadable lines are left out.
    static QList<QNetworkCookie> read(const QString& path);
    static bool write(const QString& path, const QList<QNetworkCookie>& cookies);

private:
    void onAdded(const QNetworkCookie& cookie);
    void onRemoved(const QNetworkCookie& cookie);

    QString m_path;
    QList<QNetworkCookie> m_cookies;
};
