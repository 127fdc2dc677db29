/*
 * Fills the G_ values from an INI file in one pass, after putting them back to their defaults.
 * Numbers go through readInt(), plain text through readText(), and encoded or protected text is
 * additionally decoded by ConfigFile or SecretStore. Nothing is returned or logged, so a caller
 * cannot tell a missing file from one that holds only defaults.
 */
#include "config/ConfigReader.h"

#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "config/SecretStore.h"
#include "kit/AppPaths.h"

#include <QSettings>

namespace {

// The fallback covers an absent key only. With fallback 1, a missing key gives 1, " 7 " gives 7
// and "abc" gives 0.
int readInt(const QSettings& settings, const char* key, int fallback)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    return value.toString().trimmed().toInt(); // not a number reads as 0
}

QString readText(const QSettings& settings, const char* key, const QString& fallback)
{
    return settings.value(QLatin1String(key), fallback).toString();
}

} // namespace

namespace ConfigReader {

QString fileName()
{
    return QStringLiteral("tarvon.xdv");
}

QString filePath()
{
    return AppPaths::configFilePath();
}

void readFile(const QString& path)
{
    ConfigDefaults::reset();
    // Being const, the object offers no setValue(), which keeps the reading free of writes.
    const QSettings settings(path, QSettings::IniFormat);

    // The default is encoded first because the next line decodes whatever comes back, be it the
    // file's text or this default.
    const QString qqDefault = ConfigFile::encodeBase64(QString::fromUtf8(ConfigDefaults::kContactQq));
    G_CONTACT_QQ = ConfigFile::decodeBase64(readText(settings, "show/qq", qqDefault));
    G_SOFT_URL = readText(settings, "show/url", QString::fromUtf8(ConfigDefaults::kSoftUrl));
    G_SOFT_TITLE = readText(settings, "show/title", QString::fromUtf8(ConfigDefaults::kSoftTitle));
    // Must follow the contact number, which it puts in place of "%1".
    G_QQ_CHAT_URL = QString::fromUtf8(ConfigDefaults::kChatTemplate).replace(QStringLiteral("%1"), G_CONTACT_QQ);
    G_ENUM_JIANLOU = readInt(settings, "main/enum_jianlou", 0);
    G_ZI_JIANLOU = readInt(settings, "main/zi_jianlou", 0);
    G_SHOW_PASSWD = readInt(settings, "show/passwd", 0);
    G_SHOW_SHENQING = readInt(settings, "show/shenqing", 0);
    G_DAILI = readInt(settings, "main/daili", 0);
    G_MAIL_ADDRESS = ConfigFile::decodeBase64(readText(settings, "mail/address", QString()));
    // A value without the marker is decoded as plain Base64, so both forms of stored password are
    // accepted here.
    G_MAIL_PASSWD = SecretStore::unprotect(readText(settings, "mail/passwd", QString()));
    G_MAIL_SAVE = readInt(settings, "mail/save", 1);
    G_MAIL_CLICKNUM = readInt(settings, "mail/clicknum", 0);
    // An absent key gives an invalid variant, which turns into a null date.
    G_MAIL_CLICKDATE = settings.value(QStringLiteral("mail/clickdate")).toDate();
    G_LOGIN_URL = readText(settings, "weburl/loginurl", QString::fromUtf8(ConfigDefaults::kLoginUrl));
    G_ALL_GOODS_URL = readText(settings, "weburl/allgoodsurl", QString::fromUtf8(ConfigDefaults::kAllGoodsUrl));
    G_AUTO_LOGIN = readInt(settings, "main/autologin", 0);
    G_LOGIN_USER = ConfigFile::decodeBase64(readText(settings, "main/lguser", QString()));
    G_LOGIN_PASSWD = SecretStore::unprotect(readText(settings, "main/lgpasswd", QString()));
    G_WAIT_SEC = readInt(settings, "main/waitsec", 0);
    // Any number but 0 becomes 1, while text that is no number reads as 0 and so switches the
    // notices off.
    G_NOTIFY = readInt(settings, "main/notify", 1) == 0 ? 0 : 1;
    G_HISTORY_DAYS = readInt(settings, "main/historydays", 90);
    G_MIN_TO_TRAY = readInt(settings, "main/mintotray", 1) == 0 ? 0 : 1;
    // Zero, negative and unreadable numbers all end as 90: "abc" reads as 0, which is below 1.
    if (G_HISTORY_DAYS < 1)
        G_HISTORY_DAYS = 90;
    G_NOTICE_URL = SecretStore::unprotect(readText(settings, "main/noticeurl", QString()));
    G_NOTICE_BODY = SecretStore::unprotect(readText(settings, "main/noticebody", QString()));
}

} // namespace ConfigReader
