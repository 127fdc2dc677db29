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

void writeSecret(const QString& key, const QString& secret)
{
    writeValue(key, SecretStore::protect(secret));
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
