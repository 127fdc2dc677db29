#include "config/ConfigFile.h"

#include "config/ConfigReader.h"
#include "config/SecretStore.h"

#include <QSettings>

namespace ConfigFile {

void writeValue(const QString& key, const QVariant& value)
{
    QSettings settings(ConfigReader::filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
}

void writeInt(const QString& key, int value)
{
    writeValue(key, value);
}

void writeDate(const QString& key, const QDate& value)
{
    writeValue(key, value);
}

void writeBase64(const QString& key, const QString& text)
{
    writeValue(key, encodeBase64(text));
}

bool writeSecret(const QString& key, const QString& secret)
{
    // A stored password that cannot be read now (key lost or damaged) was shown as an empty field;
    // saving that empty field must not wipe it: the key may come back.
    if (secret.isEmpty()) {
        const QString stored = QSettings(ConfigReader::filePath(), QSettings::IniFormat).value(key).toString();
        if (stored.startsWith(QLatin1String(SecretStore::kMarker)) && SecretStore::unprotect(stored).isEmpty())
            return true;
    }
    bool ok = false;
    const QString stored = SecretStore::protect(secret, &ok);
    if (!ok)
        return false;
    writeValue(key, stored);
    return true;
}

QString secretNotSavedText(const QString& what)
{
    return QStringLiteral("<font color='red' size=4><B>%1无法加密保存，原来保存的%1没有改动。<br>"
                          "请检查密钥文件：%2</B></font>")
        .arg(what.toHtmlEscaped(), SecretStore::keyFilePath().toHtmlEscaped());
}

QString encodeBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString decodeBase64(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}

} // namespace ConfigFile
