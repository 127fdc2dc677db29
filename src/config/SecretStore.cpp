/*
 * Encrypts short texts with a key kept in a file of its own and turns them into one line of ASCII
 * for the configuration file. protect() creates the key on first need, whereas unprotect() only
 * ever reads it. Both load it anew on each call through loadKey(), which refuses a key whose file
 * or folder cannot be made private. Losing the key file makes the values protected with it
 * unreadable.
 */
#include "config/SecretStore.h"

#include "config/ConfigFile.h"
#include "kit/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace {

QString g_keyFolder;
constexpr int kKeySize = crypto_secretbox_KEYBYTES;

// sodium_init() gives 0 on success, 1 when already initialised and -1 on failure. The static keeps
// the first answer, so a failure lasts for the whole process.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString keyFolder()
{
    return g_keyFolder.isEmpty() ? AppPaths::userConfigFolder() : g_keyFolder;
}

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Others must not read the key nor swap it: loose modes are tightened (0600 file, 0700 folder).
// False, with a log line, when that is not possible.
bool keepPrivate(const QString& path, QFileDevice::Permissions ownerOnly)
{
    const QFileDevice::Permissions modes = QFile::permissions(path);
    if (!(modes & kOthers))
        return true;
    if (QFile::setPermissions(path, ownerOnly))
        return true;
    qDebug() << "secret_key_loose_modes" << path;
    return false;
}

// The key, read from its file; created (0600) when absent and create is true. Empty on failure.
QByteArray loadKey(bool create)
{
    const QString path = SecretStore::keyFilePath();
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one. Asking isSymLink() too keeps such a
    // link from being taken for an absent key and replaced by a new one.
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile()) {
            qDebug() << "secret_key_unusable" << path;
            return QByteArray();
        }
        // The folder counts as well, because whoever can write to it can replace the file whatever
        // the file's own modes are.
        if (!keepPrivate(keyFolder(), kOwnerFolder) || !keepPrivate(path, kOwnerFile))
            return QByteArray();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "secret_key_unusable" << path << file.errorString();
            return QByteArray();
        }
        // Asks for one byte more than a key has, so a file that is too long is noticed: with a
        // 32-byte key, a longer file yields 33 bytes and is refused.
        const QByteArray key = file.read(kKeySize + 1);
        if (key.size() != kKeySize) {
            qDebug() << "secret_key_unusable" << path << "size" << key.size();
            return QByteArray();
        }
        return key;
    }
    if (!create)
        return QByteArray();
    QDir().mkpath(keyFolder());
    if (!keepPrivate(keyFolder(), kOwnerFolder))
        return QByteArray();
    // Written whole to a temporary file of its own (0600); commit() syncs it to the disk and only then
    // renames it into place, so a crash never leaves a key file that is cut short or empty.
    QSaveFile file(path);
    // Without this, QSaveFile may write straight into the target when it cannot create its
    // temporary file, and a crash could then leave half a key.
    file.setDirectWriteFallback(false);
    // The modes are set before any key byte is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerFile)) {
        qDebug() << "secret_key_write_fail" << path << file.errorString();
        return QByteArray();
    }
    QByteArray key(kKeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    if (file.write(key) != key.size() || !file.commit()) {
        qDebug() << "secret_key_write_fail" << path << file.errorString();
        file.cancelWriting();
        return QByteArray();
    }
    return key;
}

} // namespace

namespace SecretStore {

// Settings::set() tests for this prefix too. If it changed, values already stored would no longer
// be recognised as encrypted and would be decoded as Base64.
const char* const kMarker = "enc1:";

QString protect(const QString& secret, bool* ok)
{
    // An empty secret is a success with an empty result. For anything else ok starts as false and
    // turns true only once the key is at hand.
    if (ok)
        *ok = secret.isEmpty();
    if (secret.isEmpty() || !sodiumReady())
        return QString();
    const QByteArray key = loadKey(true);
    if (key.isEmpty()) {
        qDebug() << "secret_key_unavailable";
        return QString();
    }
    if (ok)
        *ok = true;
    const QByteArray plain = secret.toUtf8();
    // Layout: nonce (24 bytes), authentication tag (16), ciphertext as long as the plain text. A
    // 6-byte secret gives 46 bytes, 64 characters of Base64 and 69 with the marker.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A fresh nonce for each call: reusing one with the same key would break the encryption. The
    // same secret therefore looks different each time it is stored.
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
    // Anything shorter than nonce and tag cannot be a box, and would give the plain buffer below a
    // negative size.
    if (box.size() < overhead)
        return QString();
    // Does not create a key, as a new one could never open a box made with another.
    const QByteArray key = loadKey(false);
    if (key.isEmpty())
        return QString();
    QByteArray plain(box.size() - overhead, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // Fails when the tag does not match, through a different key or altered data. The caller gets
    // the same empty text as for an empty secret.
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

// An empty folder brings back the user's configuration folder.
void setKeyFolderForTests(const QString& folder)
{
    g_keyFolder = folder;
}

} // namespace SecretStore
