#include "history/ApplyHistoryCsv.h"

#include <QDir>
#include <QSaveFile>

namespace ApplyHistoryCsv {

QString field(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = false;
    for (const QChar c : text) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QByteArray toCsv(const QList<ApplyRecord>& records)
{
    const QStringList header = {QStringLiteral("时间"), QStringLiteral("账号"), QStringLiteral("页面"),
        QStringLiteral("商品链接"), QStringLiteral("商品名称"), QStringLiteral("按钮文字"), QStringLiteral("申请状态"),
        QStringLiteral("商品状态"), QStringLiteral("轮次")};
    QString text;
    auto line = [&text](const QStringList& fields) {
        QStringList quoted;
        for (const QString& value : fields)
            quoted << field(value);
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(header);
    for (const ApplyRecord& record : records) {
        line({record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), record.account, record.tab, record.link,
            record.title, record.caption, record.applyState, record.productState, QString::number(record.pass)});
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool write(const QString& path, const QList<ApplyRecord>& records, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("无法保存到 %1：%2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (path.trimmed().isEmpty())
        return fail(QStringLiteral("没有文件名"));
    QSaveFile file(path);
    // Never write into the file in place: a failure must not leave half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = toCsv(records);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace ApplyHistoryCsv
