#include "FuzzInput.h"

#include "config/ConfigValues.h"
#include "config/SecretStore.h"
#include "config/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>

namespace {

QTemporaryDir* g_folder = nullptr;

QVariantList currentValues()
{
    QVariantList values {G_QQ_CHAT_URL};
    for (int key = 0; key < Settings::KeyCount; ++key)
        values << Settings::instance().get(Settings::Key(key));
    return values;
}

void readFile(const QString& path)
{
    Settings(path).read();
}

QString writeFile(const QString& name, const QByteArray& content)
{
    const QString path = g_folder->filePath(name);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
    return path;
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = new QTemporaryDir;
    FUZZ_CHECK(g_folder->isValid());
    // A key of its own, so protected values go through decryption without touching the user's key.
    SecretStore::setKeyFolderForTests(g_folder->path());
    FUZZ_CHECK(!SecretStore::protect(QStringLiteral("x")).isEmpty());
    return 0;
}

// Input: the whole configuration file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new name for every input: the settings class caches files by name and time stamp.
    static int count = 0;
    const QByteArray content(reinterpret_cast<const char*>(data), int(size));
    // Values in Qt's binary variant form are decoded by Qt's own stream reader, which trusts the
    // lengths inside: "@Variant(\0\0\0\t(\0\0\0\x5)" under [main] asks for 21 GB at once. The
    // program copes (the memory is never touched, the key reads as its default), but under the
    // address sanitizer such a request alone costs gigabytes, so these values are left out here.
    if (content.contains("@Variant("))
        return -1;
    const QString path = writeFile(QStringLiteral("tarvon-%1.xdv").arg(++count), content);
    static const QString emptyPath = writeFile(QStringLiteral("empty.xdv"), QByteArray());

    readFile(emptyPath);
    const QVariantList defaults = currentValues();

    readFile(path);
    const QVariantList values = currentValues();
    FUZZ_CHECK(fileContent(path) == content); // reading never writes the file back

    // Nothing of one file is left over when the next one is read.
    readFile(emptyPath);
    FUZZ_CHECK(currentValues() == defaults);
    readFile(path);
    FUZZ_CHECK(currentValues() == values);

    QFile::remove(path);
    return 0;
}
