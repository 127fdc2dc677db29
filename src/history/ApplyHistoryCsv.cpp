/*
 * Turns history records into CSV text and saves it through a QSaveFile. write() builds the whole
 * text in memory, while writeQuery() reads rows from a running query and writes them in pages.
 * Both open the file with begin(), hand it bytes through put() and make it real with commit().
 * Until that commit the target path is not touched, so each early return of false leaves an older
 * file as it was.
 */
#include "history/ApplyHistoryCsv.h"

#include "history/FileErrorText.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace ApplyHistoryCsv {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QString headerLine()
{
    return QStringLiteral("时间,账号,页面,商品链接,商品名称,按钮文字,申请状态,商品状态,轮次\r\n");
}

// The order of the fields must match the titles in headerLine(): nothing else ties a value to its
// column.
void appendLine(QString& text, const ApplyRecord& record)
{
    const QString fields[]
        = {record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), record.account, record.tab, record.link,
            record.title, record.caption, record.applyState, record.productState, QString::number(record.pass)};
    bool first = true;
    for (const QString& value : fields) {
        if (!first)
            text += QLatin1Char(',');
        first = false;
        text += field(value);
    }
    text += QStringLiteral("\r\n");
}

QString failure(const QString& path, const QString& reason)
{
    // Both values go into one arg() call: with two chained calls, a path that itself contains %2
    // would have the reason put into it.
    return QStringLiteral("无法保存到 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

// The user's text for a failed file, and the system's text kept beside it for the log.
QString fileFailure(const QString& path, const QFileDevice& file, QString* systemError)
{
    if (systemError)
        *systemError = file.errorString();
    return failure(path, FileErrorText::of(file));
}

// Opens the save file; false with the user's message when the place cannot be written.
bool begin(QSaveFile& file, const QString& path, QString* error, QString* systemError = nullptr)
{
    if (path.trimmed().isEmpty()) {
        if (error)
            *error = failure(path, QStringLiteral("没有文件名"));
        return false;
    }
    // Never write into the file in place: a failure must not leave half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        // Built even when error is null, because the call also fills systemError.
        const QString text = fileFailure(path, file, systemError);
        if (error)
            *error = text;
        return false;
    }
    return true;
}

bool put(QSaveFile& file, const QByteArray& bytes, const QString& path, QString* error, QString* systemError = nullptr)
{
    // A disk that fills up takes part of a block without an error; the next write reports why.
    qint64 done = 0;
    // With 10 bytes of which the first write takes 6, the second pass writes the 4 left from
    // offset 6. An empty block skips the loop and succeeds.
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            // Taken before cancelWriting(), which sets an error of its own on the file.
            const QString text = fileFailure(path, file, systemError);
            if (error)
                *error = text;
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

QString field(const QString& text)
{
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    static const QString special = QStringLiteral(",\"\r\n");
    QString value = text;
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =a,"b" becomes
    // '=a,"b" here and "'=a,""b""" at the end. A leading tab gets the apostrophe but no quotes.
    if (!value.isEmpty() && formulaStart.contains(value.front()))
        value.prepend(QLatin1Char('\''));
    bool quote = false;
    for (const QChar c : qAsConst(value)) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value;
    // Quotes inside are doubled before the outer pair is added; the other way round the outer pair
    // would be doubled too.
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QByteArray toCsv(const QList<ApplyRecord>& records)
{
    QString text = headerLine();
    for (const ApplyRecord& record : records)
        appendLine(text, record);
    return kBom + text.toUtf8();
}

bool write(const QString& path, const QList<ApplyRecord>& records, QString* error)
{
    QSaveFile file(path);
    if (!begin(file, path, error) || !put(file, toCsv(records), path, error))
        return false;
    if (!file.commit()) {
        if (error)
            *error = failure(path, FileErrorText::of(file));
        return false;
    }
    return true;
}

bool writeQuery(const QString& path, QSqlQuery& query, const Progress& progress, QString* error, qint64* written,
    const std::function<bool()>& beforeCommit, QString* systemError)
{
    // Cleared first, because an empty error beside a false result is how the caller tells a cancel
    // from a failure.
    if (error)
        error->clear();
    if (systemError)
        systemError->clear();
    qint64 count = 0;
    // Stays 0 unless the commit succeeds, so a failed or cancelled export reports no records.
    if (written)
        *written = 0;
    QSaveFile file(path);
    if (!begin(file, path, error, systemError) || !put(file, kBom + headerLine().toUtf8(), path, error, systemError))
        return false;
    QString page;
    int inPage = 0;
    while (query.isActive() && query.next()) {
        appendLine(page, ApplyHistoryStore::recordFrom(query));
        ++count;
        // With 4500 rows, pages go out at 2000 and 4000, each followed by progress(); the last 500
        // are written after the loop without a progress call.
        if (++inPage < kPageRows)
            continue;
        if (!put(file, page.toUtf8(), path, error, systemError))
            return false;
        page.clear();
        inPage = 0;
        if (progress && !progress(count)) {
            file.cancelWriting();
            return false;
        }
    }
    // next() returns false both at the end of the rows and on a read error. This check tells them
    // apart, so that a result cut short is not committed as a complete file.
    if (!query.isActive() || query.lastError().isValid()) {
        if (error)
            *error = failure(path, QStringLiteral("无法读取申请记录"));
        if (systemError)
            *systemError = query.lastError().text();
        file.cancelWriting();
        return false;
    }
    // The rows of the last, unfilled page. It is empty when the count is a multiple of kPageRows,
    // and put() then simply succeeds.
    if (!put(file, page.toUtf8(), path, error, systemError))
        return false;
    // Asked once all bytes are handed over but before commit(), the last moment at which a cancel
    // still keeps the older file.
    if (beforeCommit && !beforeCommit()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        const QString text = fileFailure(path, file, systemError);
        if (error)
            *error = text;
        return false;
    }
    if (written)
        *written = count;
    return true;
}

} // namespace ApplyHistoryCsv
