#include "history/FileErrorText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>

#include <cerrno>

namespace FileErrorText {

namespace {

struct KnownError
{
    int number;
    Cause cause;
};

const KnownError kKnownErrors[] = {
    {ENOENT, Cause::NotFound},
    {ENOTDIR, Cause::NotFound},
    {EACCES, Cause::NoRights},
    {EPERM, Cause::NoRights},
    {EROFS, Cause::ReadOnly},
    {ENOSPC, Cause::DiskFull},
#ifdef EDQUOT
    {EDQUOT, Cause::DiskFull},
#endif
    {EISDIR, Cause::IsFolder},
};

// QSaveFile refuses these two before it asks the system, with texts of its own.
Cause causeOfSaveFileText(const QString& text)
{
    const QString folder = QCoreApplication::translate("QSaveFile", "Filename refers to a directory");
    if (text == folder)
        return Cause::IsFolder;
    const QString notWritable = QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable");
    const int cut = notWritable.indexOf(QStringLiteral("%1"));
    if (cut >= 0 && text.startsWith(notWritable.left(cut)) && text.endsWith(notWritable.mid(cut + 2)))
        return Cause::NoRights;
    return Cause::Other;
}

} // namespace

Cause causeOf(int systemError)
{
    for (const KnownError& known : kKnownErrors) {
        if (known.number == systemError)
            return known.cause;
    }
    return Cause::Other;
}

Cause causeOf(const QFileDevice& file)
{
    if (file.error() == QFileDevice::NoError)
        return Cause::Other;
    const QString systemText = file.errorString();
    for (const KnownError& known : kKnownErrors) {
        // qt_error_string() gives the text Qt put into the file for this number, translated the same way.
        const QString knownText = qt_error_string(known.number);
        if (!knownText.isEmpty() && systemText.contains(knownText))
            return known.cause;
    }
    return causeOfSaveFileText(systemText);
}

QString text(Cause cause, const QString& systemText)
{
    switch (cause) {
    case Cause::NotFound:
        return QStringLiteral("找不到文件或文件夹");
    case Cause::NoRights:
        return QStringLiteral("没有权限");
    case Cause::ReadOnly:
        return QStringLiteral("磁盘只读");
    case Cause::DiskFull:
        return QStringLiteral("磁盘已满");
    case Cause::IsFolder:
        return QStringLiteral("这是一个文件夹");
    case Cause::Other:
        break;
    }
    if (systemText.trimmed().isEmpty())
        return QStringLiteral("系统错误");
    return QStringLiteral("系统错误（%1）").arg(systemText.trimmed());
}

QString of(const QFileDevice& file)
{
    const QString systemText = file.errorString();
    qDebug() << "file_error" << file.fileName() << systemText;
    return text(causeOf(file), systemText);
}

} // namespace FileErrorText
