#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// The writers' helper: each call opens the configuration file, writes one key and closes it.
// Callers update the matching G_ value in the same step.
namespace ConfigFile {

void writeValue(const QString& key, const QVariant& value);
void writeInt(const QString& key, int value);
void writeDate(const QString& key, const QDate& value);
// Base64 of the UTF-8 bytes.
void writeBase64(const QString& key, const QString& text);
// A password, stored protected (never in the clear). When it cannot be protected nothing is written
// and the stored value stays as it was: false, and the caller shows secretNotSavedText(). An empty
// secret leaves a stored value alone that cannot be read now.
bool writeSecret(const QString& key, const QString& secret);
// `what`: the setting that was not saved ("密码", "手机提醒网址", …).
QString secretNotSavedText(const QString& what = QStringLiteral("密码"));

QString encodeBase64(const QString& text);
QString decodeBase64(const QString& stored);

} // namespace ConfigFile
