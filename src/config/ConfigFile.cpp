/*
 * Converts text to Base64 and back by way of UTF-8, so that Chinese text survives the ASCII-only
 * form.
 */
#include "config/ConfigFile.h"

#include <QByteArray>

namespace ConfigFile {

QString encodeBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString decodeBase64(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}

} // namespace ConfigFile
