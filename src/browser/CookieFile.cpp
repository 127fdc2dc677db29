/*
 * Mirrors a cookie store in a list and a file that holds one raw cookie per line. The constructor
 * reads the file and hands its cookies to the store; from then on the store's signals update the
 * list, and the whole file is rewritten from it.
 */
#include "browser/CookieFile.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QWebEngineCookieStore>

CookieFile::CookieFile(QWebEngineCookieStore* store, const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    const QList<QNetworkCookie> kept = read(path);
    // The list must be filled before the store: the cookieAdded that answers each setCookie below
    // then finds an equal cookie in onAdded and causes no write.
    m_cookies = kept;
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &CookieFile::onAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &CookieFile::onRemoved);
    for (const QNetworkCookie& cookie : kept)
        store->setCookie(cookie);
}

QList<QNetworkCookie> CookieFile::read(const QString& path)
{
    QList<QNetworkCookie> cookies;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(line);
        if (parsed.size() != 1 || parsed.first().domain().isEmpty()) {
            if (!line.isEmpty())
                qDebug() << "cookiefile_skip_line" << path;
            continue;
        }
        const QNetworkCookie& cookie = parsed.first();
        // A session cookie has no expiry date to compare, so it is tested first. A cookie that
        // expires exactly now is dropped.
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        cookies << cookie;
    }
    return cookies;
}

bool CookieFile::write(const QString& path, const QList<QNetworkCookie>& cookies)
{
    // QSaveFile writes to a temporary file and replaces `path` only in commit(), which also fails
    // after a failed write, so the old cookies survive an error.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QNetworkCookie& cookie : cookies)
        file.write(cookie.toRawForm(QNetworkCookie::Full) + '\n');
    if (!file.commit())
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void CookieFile::onAdded(const QNetworkCookie& cookie)
{
    for (int i = 0; i < m_cookies.size(); ++i) {
        // Same name, domain and path: the entry is replaced in place, so one cookie never gets two
        // lines.
        if (m_cookies.at(i).hasSameIdentifier(cookie)) {
            if (m_cookies.at(i) == cookie)
                return; // one we loaded ourselves
            m_cookies[i] = cookie;
            write(m_path, m_cookies);
            return;
        }
    }
    m_cookies << cookie;
    if (!write(m_path, m_cookies))
        qDebug() << "cookiefile_write_failed" << m_path;
}

void CookieFile::onRemoved(const QNetworkCookie& cookie)
{
    bool removed = false;
    // Going backwards, removeAt() shifts only entries already checked.
    for (int i = m_cookies.size() - 1; i >= 0; --i) {
        if (m_cookies.at(i).hasSameIdentifier(cookie)) {
            m_cookies.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        write(m_path, m_cookies);
}
