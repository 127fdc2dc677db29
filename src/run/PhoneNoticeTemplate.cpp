/*
 * Turns a user's template and a notice's fields into the address or body to send. fill() does the
 * replacing for both and takes the encoding as a function, so the same scan serves percent-encoded
 * and JSON-escaped values. fillBody() decides between JSON and form by trying the first and
 * parsing the result.
 */
#include "run/PhoneNoticeTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <functional>

namespace {

using Encode = std::function<QString(const QString&)>;

// Names match exactly, case included; null means the brace is not a placeholder. The pointer
// refers into `fields` and is valid only as long as that is.
const QString* fieldNamed(QStringView name, const PhoneNoticeFields& fields)
{
    if (name == QLatin1String("title"))
        return &fields.title;
    if (name == QLatin1String("state"))
        return &fields.state;
    if (name == QLatin1String("tab"))
        return &fields.tab;
    if (name == QLatin1String("link"))
        return &fields.link;
    if (name == QLatin1String("time"))
        return &fields.time;
    return nullptr;
}

QString fill(const QString& text, const PhoneNoticeFields& fields, const Encode& encode)
{
    QString out;
    out.reserve(text.size() + 64);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        const QString* value = fieldNamed(QStringView(text).mid(open + 1, close - open - 1), fields);
        // In {"text":"{title}"} the first brace pairs with the only inner closing one, giving the
        // unknown name "text":"{title. Stepping just one character past that brace lets the next
        // round find {title}.
        if (!value) {
            // Not one of ours (a JSON brace, say): keep the brace and look again right after it.
            out += QStringView(text).mid(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        out += QStringView(text).mid(at, open - at);
        out += encode(*value);
        at = close + 1;
    }
    // Takes the rest after the last placeholder, including a brace that is never closed.
    out += QStringView(text).mid(at);
    return out;
}

QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The inside of a JSON string holding `value`, as Qt's JSON writer escapes it.
QString jsonEscaped(const QString& value)
{
    // The value is wrapped in an array because a QJsonDocument's top level is an array or object.
    // For a"b the text is ["a\"b"], 8 bytes, and the middle 4 are a\"b; an empty value gives [""]
    // and an empty middle.
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(2, array.size() - 4)); // drop [" and "]
}

} // namespace

namespace PhoneNoticeTemplate {

QString fillUrl(const QString& urlTemplate, const PhoneNoticeFields& fields)
{
    return fill(urlTemplate.trimmed(), fields, percentEncoded);
}

Body fillBody(const QString& bodyTemplate, const PhoneNoticeFields& fields)
{
    Body body;
    const QByteArray asJson = fill(bodyTemplate, fields, jsonEscaped).toUtf8();
    QJsonParseError error;
    QJsonDocument::fromJson(asJson, &error);
    if (error.error == QJsonParseError::NoError) {
        body.data = asJson;
        body.contentType = "application/json; charset=utf-8";
        body.json = true;
        return body;
    }
    // Filled afresh from the template, so the values do not carry the JSON escapes of the failed
    // attempt.
    body.data = fill(bodyTemplate, fields, percentEncoded).toUtf8();
    body.contentType = "application/x-www-form-urlencoded";
    return body;
}

bool isPlainHttp(const QString& urlTemplate)
{
    // Trimmed as in fillUrl(), so leading spaces do not hide the scheme.
    return urlTemplate.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QString timeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace PhoneNoticeTemplate
