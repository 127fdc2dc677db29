#include "config/Settings.h"

#include "config/ConfigFile.h"
#include "config/ConfigValues.h"
#include "config/SecretStore.h"
#include "kit/AppPaths.h"
#include "kit/Platform.h"

#include <QDate>
#include <QDebug>
#include <QSettings>

#include <array>
#include <variant>

QString G_CONTACT_QQ;
QString G_SOFT_URL;
QString G_SOFT_TITLE;
QString G_QQ_CHAT_URL;
int G_ENUM_JIANLOU = 0;
int G_ZI_JIANLOU = 0;
int G_SHOW_PASSWD = 0;
int G_SHOW_SHENQING = 0;
int G_DAILI = 0;
QString G_MAIL_ADDRESS;
QString G_MAIL_PASSWD;
int G_MAIL_SAVE = 1;
int G_MAIL_CLICKNUM = 0;
QDate G_MAIL_CLICKDATE;
QString G_LOGIN_URL;
QString G_ALL_GOODS_URL;
int G_AUTO_LOGIN = 0;
QString G_LOGIN_USER;
QString G_LOGIN_PASSWD;
int G_WAIT_SEC = 0;
int G_NOTIFY = 1;
int G_HISTORY_DAYS = 90;
int G_MIN_TO_TRAY = 1;
QString G_NOTICE_URL;
QString G_NOTICE_BODY;
QString G_ENUM_SCHEDULE;
QString G_ZI_SCHEDULE;
int G_PARALLEL_APPLIES = 1;
QString G_ENUM_SCHEDULE_DUE;
QString G_ZI_SCHEDULE_DUE;

namespace {

// How a text value is written in the file. Numbers and dates are handled before this is looked at,
// so it matters for strings only.
enum class Stored {
    Plain,
    Base64, // Base64 of the UTF-8 bytes
    Protected // SecretStore; values without its marker are read as Base64 (files of earlier versions)
};

// The login panel and the feedback dialog build from the value once, at start-up: a change of
// their check boxes is kept for the next start and must not reach the running program.
enum class Applies { Now, NextStart };

int asIs(int value)
{
    return value;
}

// Anything but 0 is on, so a hand-edited file cannot leave an unknown state.
int onUnlessZero(int value)
{
    return value == 0 ? 0 : 1;
}

// Zero and negative counts become 90, while 30 stays 30.
int historyDays(int value)
{
    return value < 1 ? 90 : value;
}

int parallelApplies(int value)
{
    return qBound(1, value, ConfigDefaults::kMaxParallelApplies);
}

// One row of the table. The pointer held in value decides the setting's type, and so which
// conversions apply to it.
struct Entry
{
    // Repeats the row's position, so that entryOf() can check the order.
    Settings::Key key;
    const char* name;
    Stored stored;
    std::variant<int*, QString*, QDate*> value;
    // The default in readable form, not encoded, as it never passes through decoded().
    QVariant fallback;
    // Applied to numbers only, both from the file and from set().
    int (*fit)(int) = asIs;
    Applies applies = Applies::Now;
};

using Table = std::array<Entry, Settings::KeyCount>;

const Table& table()
{
    // clang-format off
    static const Table entries{{
        {Settings::ContactQq, "show/qq", Stored::Base64, &G_CONTACT_QQ, QString::fromUtf8(ConfigDefaults::kContactQq)},
        {Settings::SoftUrl, "show/url", Stored::Plain, &G_SOFT_URL, QString::fromUtf8(ConfigDefaults::kSoftUrl)},
        {Settings::SoftTitle, "show/title", Stored::Plain, &G_SOFT_TITLE, QString::fromUtf8(ConfigDefaults::kSoftTitle)},
        {Settings::EnumJianlou, "main/enum_jianlou", Stored::Plain, &G_ENUM_JIANLOU, 0},
        {Settings::ZiJianlou, "main/zi_jianlou", Stored::Plain, &G_ZI_JIANLOU, 0},
        {Settings::ShowPasswd, "show/passwd", Stored::Plain, &G_SHOW_PASSWD, 0, asIs, Applies::NextStart},
        {Settings::ShowShenqing, "show/shenqing", Stored::Plain, &G_SHOW_SHENQING, 0},
        {Settings::Daili, "main/daili", Stored::Plain, &G_DAILI, 0},
        {Settings::MailAddress, "mail/address", Stored::Base64, &G_MAIL_ADDRESS, QString()},
        {Settings::MailPasswd, "mail/passwd", Stored::Protected, &G_MAIL_PASSWD, QString()},
        {Settings::MailSave, "mail/save", Stored::Plain, &G_MAIL_SAVE, 1, asIs, Applies::NextStart},
        {Settings::MailClickNum, "mail/clicknum", Stored::Plain, &G_MAIL_CLICKNUM, 0},
        {Settings::MailClickDate, "mail/clickdate", Stored::Plain, &G_MAIL_CLICKDATE, QDate()},
        {Settings::LoginUrl, "weburl/loginurl", Stored::Plain, &G_LOGIN_URL, QString::fromUtf8(ConfigDefaults::kLoginUrl)},
        {Settings::AllGoodsUrl, "weburl/allgoodsurl", Stored::Plain, &G_ALL_GOODS_URL, QString::fromUtf8(ConfigDefaults::kAllGoodsUrl)},
        {Settings::AutoLogin, "main/autologin", Stored::Plain, &G_AUTO_LOGIN, 0},
        {Settings::LoginUser, "main/lguser", Stored::Base64, &G_LOGIN_USER, QString()},
        {Settings::LoginPasswd, "main/lgpasswd", Stored::Protected, &G_LOGIN_PASSWD, QString()},
        {Settings::WaitSec, "main/waitsec", Stored::Plain, &G_WAIT_SEC, 0},
        {Settings::Notify, "main/notify", Stored::Plain, &G_NOTIFY, 1, onUnlessZero},
        {Settings::HistoryDays, "main/historydays", Stored::Plain, &G_HISTORY_DAYS, 90, historyDays},
        {Settings::MinToTray, "main/mintotray", Stored::Plain, &G_MIN_TO_TRAY, 1, onUnlessZero},
        {Settings::NoticeUrl, "main/noticeurl", Stored::Protected, &G_NOTICE_URL, QString()},
        {Settings::NoticeBody, "main/noticebody", Stored::Protected, &G_NOTICE_BODY, QString()},
        {Settings::EnumSchedule, "schedule/enum", Stored::Plain, &G_ENUM_SCHEDULE, QString()},
        {Settings::ZiSchedule, "schedule/zi", Stored::Plain, &G_ZI_SCHEDULE, QString()},
        {Settings::ParallelApplies, "main/parallelapplies", Stored::Plain, &G_PARALLEL_APPLIES, 1, parallelApplies},
        {Settings::EnumScheduleDue, "schedule/enum_due", Stored::Plain, &G_ENUM_SCHEDULE_DUE, QString()},
        {Settings::ZiScheduleDue, "schedule/zi_due", Stored::Plain, &G_ZI_SCHEDULE_DUE, QString()},
    }};
    // clang-format on
    return entries;
}

const Entry& entryOf(Settings::Key key)
{
    // at() throws for a key outside the table. The assertion catches rows out of order, but only
    // in debug builds.
    const Entry& entry = table().at(key);
    Q_ASSERT(entry.key == key);
    return entry;
}

QVariant valueOf(const Entry& entry)
{
    // Returns a copy, so the result keeps the old value after a later assign().
    return std::visit([](auto* value) { return QVariant::fromValue(*value); }, entry.value);
}

// The value in the entry's own type, fitted like a value read from the file.
QVariant fitted(const Entry& entry, const QVariant& value)
{
    if (std::holds_alternative<int*>(entry.value))
        return entry.fit(value.toInt());
    if (std::holds_alternative<QDate*>(entry.value))
        return value.toDate();
    return value.toString();
}

// Expects a value that is already fitted or decoded, since it checks no range itself.
void assign(const Entry& entry, const QVariant& value)
{
    if (auto* number = std::get_if<int*>(&entry.value))
        **number = value.toInt();
    else if (auto* text = std::get_if<QString*>(&entry.value))
        **text = value.toString();
    else if (auto* date = std::get_if<QDate*>(&entry.value))
        **date = value.toDate();
    // The chat link contains the contact number, so it is rebuilt here, the one place through
    // which reset(), read() and set() all change that number.
    if (entry.key == Settings::ContactQq)
        G_QQ_CHAT_URL = QString::fromUtf8(ConfigDefaults::kChatTemplate).replace(QStringLiteral("%1"), G_CONTACT_QQ);
}

// What the file holds for the entry, back in the entry's own type.
QVariant decoded(const Entry& entry, const QVariant& stored)
{
    // Starts from text because an INI file holds text. For the history days "30" gives 30, while
    // "abc" reads as 0 and is then fitted to 90.
    if (std::holds_alternative<int*>(entry.value))
        return entry.fit(stored.toString().trimmed().toInt()); // not a number reads as 0
    if (std::holds_alternative<QDate*>(entry.value))
        return stored.toDate();
    switch (entry.stored) {
    case Stored::Base64:
        return ConfigFile::decodeBase64(stored.toString());
    case Stored::Protected:
        return SecretStore::unprotect(stored.toString());
    case Stored::Plain:
        break;
    }
    return stored.toString();
}

} // namespace

namespace ConfigDefaults {

// Emits no changed(), so listeners do not learn of a reset.
void reset()
{
    for (const Entry& entry : table())
        assign(entry, fitted(entry, entry.fallback));
}

} // namespace ConfigDefaults

// The path stays empty, which makes filePath() ask for the program's own file on each call.
Settings::Settings()
    : QObject(nullptr)
{ }

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
{ }

// Created on first use and without a parent, so no QObject tree may delete it.
Settings& Settings::instance()
{
    static Settings settings;
    return settings;
}

QString Settings::programFilePath()
{
    return AppPaths::configFilePath();
}

QString Settings::filePath() const
{
    return m_filePath.isEmpty() ? programFilePath() : m_filePath;
}

void Settings::read()
{
    // Without this, a key missing from the file would keep the value of an earlier read.
    ConfigDefaults::reset();
    const QSettings file(filePath(), QSettings::IniFormat);
    for (const Entry& entry : table()) {
        const QVariant stored = file.value(QLatin1String(entry.name));
        // An invalid variant means the key is absent and the default stands. A key that is present
        // but empty is still assigned.
        if (stored.isValid())
            assign(entry, decoded(entry, stored));
    }
}

QVariant Settings::get(Key key) const
{
    return valueOf(entryOf(key));
}

// False means only that a secret could not be protected, in which case neither the file nor the
// running value has changed. A failed write to the file still returns true.
bool Settings::set(Key key, const QVariant& value)
{
    const Entry& entry = entryOf(key);
    // Fitted before anything is stored, so file and running value agree: setting the history days
    // to 0 writes 90 and also assigns 90.
    const QVariant next = fitted(entry, value);
    const QString name = QLatin1String(entry.name);
    QSettings file(filePath(), QSettings::IniFormat);

    bool write = true;
    QVariant stored = next;
    if (entry.stored == Stored::Base64) {
        stored = ConfigFile::encodeBase64(next.toString());
    } else if (entry.stored == Stored::Protected) {
        const QString secret = next.toString();
        const QString before = file.value(name).toString();
        // A stored secret that cannot be read now (key lost or damaged) was shown as an empty field;
        // saving that empty field must not wipe it: the key may come back.
        if (secret.isEmpty() && before.startsWith(QLatin1String(SecretStore::kMarker))
            && SecretStore::unprotect(before).isEmpty()) {
            // Only the writing is skipped. The running value still becomes empty below.
            write = false;
        } else {
            bool ok = false;
            // An empty secret comes back empty with ok true, so clearing a readable password does
            // clear it in the file.
            stored = SecretStore::protect(secret, &ok);
            if (!ok)
                return false;
        }
    }
    if (write) {
        file.setValue(name, stored);
        // Writes at once instead of at some later time, so that status() below tells how this
        // write went.
        file.sync();
        // Not reported to the user: the value still holds for this run.
        if (file.status() != QSettings::NoError)
            qDebug() << "config_write_fail" << name << file.fileName();
    }

    // The file already has the new value, but the global and thus get() keep the old one until the
    // next read(), and changed() is not emitted.
    if (entry.applies == Applies::NextStart)
        return true;
    const QVariant previous = valueOf(entry);
    // Comes before the signal, so a listener that reads the global or calls get() finds the new
    // value.
    assign(entry, next);
    // Setting the same value again still writes the file but does not notify the listeners.
    if (previous != next)
        emit changed(key);
    return true;
}

bool Settings::startsWithSession()
{
    return Platform::startsWithSession();
}

// This choice lives with the platform and not in the configuration file, so it has no row in the
// table and emits no changed().
bool Settings::setStartsWithSession(bool on)
{
    if (Platform::setStartsWithSession(on))
        return true;
    qDebug() << "session_start_write_fail" << on << Platform::sessionStartEntry();
    return false;
}

QString Settings::secretNotSavedText(const QString& what)
{
    // The text is shown as markup, so both inserted parts are escaped. Passing them to arg()
    // together replaces both places in one pass: a "%2" inside the first part would stay as it is.
    return QStringLiteral("<font color='red' size=4><B>%1无法加密保存，原来保存的%1没有改动。<br>"
                          "请检查密钥文件：%2</B></font>")
        .arg(what.toHtmlEscaped(), SecretStore::keyFilePath().toHtmlEscaped());
}
