#pragma once

#include <QString>

// Protects the stored passwords with a per-user key (libsodium secretbox).
// Protected values carry the marker "enc1:"; values without it are legacy plain Base64.
namespace SecretStore {

extern const char* const kMarker;

// "enc1:" + Base64(nonce + ciphertext); empty input gives an empty value. When the key cannot be
// used (unreadable, wrong size, not a file, modes that cannot be made private) the result is empty
// and ok is false.
QString protect(const QString& secret, bool* ok = nullptr);
// Protected values are decrypted (empty when that fails); others are decoded as plain Base64.
QString unprotect(const QString& stored);

// The key file; tests point it at a temporary folder.
QString keyFilePath();
void setKeyFolderForTests(const QString& folder);

} // namespace SecretStore
