#include "config/SecretStore.h"

#include "config/ConfigFile.h"
#include "kit/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <sodium.h>

namespace {

QString g_keyFolder;
constexpr int kKeySize = crypto_secretbox_KEYBYTES;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString keyFolder()
{
    return g_keyFolder.isEmpty() ? AppPaths::userConfigFolder() : g_keyFolder;
}

// The key, read from its file; created (0600) when absent and create is true. Empty on failure.
QByteArray loadKey(bool create)
{
    const QString path = SecretStore::keyFilePath();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray key = file.readAll();
        return key.size() == kKeySize ? key : QByteArray();
    }
    if (!create)
        return QByteArray();
    QDir().mkpath(keyFolder());
    QFile::setPermissions(keyFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QByteArray();
    QByteArray key(kKeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    if (file.write(key) != key.size()) {
        file.remove();
        return QByteArray();
    }
    return key;
}

} // namespace

namespace SecretStore {

const char* const kMarker = "enc1:";

QString protect(const QString& secret)
{
    if (secret.isEmpty() || !sodiumReady())
        return QString();
    const QByteArray key = loadKey(true);
    if (key.isEmpty()) {
        qDebug() << "secret_key_unavailable";
        return QString();
    }
    const QByteArray plain = secret.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(kMarker) + QString::fromLatin1(box.toBase64());
}

QString unprotect(const QString& stored)
{
    if (!stored.startsWith(QLatin1String(kMarker)))
        return ConfigFile::decodeBase64(stored);
    if (!sodiumReady())
        return QString();
    const QByteArray box = QByteArray::fromBase64(stored.mid(int(qstrlen(kMarker))).toLatin1());
    const int overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (box.size() < overhead)
        return QString();
    const QByteArray key = loadKey(false);
    if (key.isEmpty())
        return QString();
    QByteArray plain(box.size() - overhead, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, box.size() - crypto_secretbox_NONCEBYTES,
                                   nonce, reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return QString();
    return QString::fromUtf8(plain);
}

QString keyFilePath()
{
    return keyFolder() + QStringLiteral("/secret.key");
}

void setKeyFolderForTests(const QString& folder)
{
    g_keyFolder = folder;
}

} // namespace SecretStore
