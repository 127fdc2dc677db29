#include "browser/BrowserProfiles.h"

#include "browser/CookieFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

const char* const kCookieFileName = "cookies";

struct Shared
{
    QWebEngineProfile* profile = nullptr;
    int users = 0;
};

// Keyed by the folder's absolute, clean path.
QHash<QString, Shared>& profiles()
{
    static QHash<QString, Shared> all;
    return all;
}

QString keyOf(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

namespace BrowserProfiles {

QWebEngineProfile* acquire(const QString& folder)
{
    const QString key = keyOf(folder);
    Shared& shared = profiles()[key];
    if (!shared.profile) {
        // A storage name makes the profile keep its data on disk; the name only has to be unique.
        const QString name = QStringLiteral("korvel-")
            + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
        shared.profile = new QWebEngineProfile(name);
        shared.profile->setPersistentStoragePath(key);
        shared.profile->setCachePath(key + QStringLiteral("/cache"));
        // A small cache in memory: "no cache" on a profile with storage stops every load (Qt 6.4), and
        // each apply asks for a new address, so a larger cache would only grow.
        shared.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared.profile->setHttpCacheMaximumSize(1 << 20);
        // The engine keeps cookies in memory; the cookie file is their lasting copy.
        shared.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        applyCommonSettings(shared.profile);
        new CookieFile(
            shared.profile->cookieStore(), key + QLatin1Char('/') + QLatin1String(kCookieFileName), shared.profile);
    }
    ++shared.users;
    return shared.profile;
}

void release(QWebEngineProfile* profile)
{
    for (auto it = profiles().begin(); it != profiles().end(); ++it) {
        if (it->profile != profile)
            continue;
        if (--it->users <= 0) {
            delete it->profile;
            profiles().erase(it);
        }
        return;
    }
}

bool isInUse(const QString& folder)
{
    return profiles().contains(keyOf(folder));
}

void clearCookies(const QString& folder)
{
    const auto it = profiles().constFind(keyOf(folder));
    if (it != profiles().constEnd())
        it->profile->cookieStore()->deleteAllCookies();
}

void applyCommonSettings(QWebEngineProfile* profile)
{
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
}

} // namespace BrowserProfiles
