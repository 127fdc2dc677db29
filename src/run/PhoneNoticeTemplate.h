#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What one phone notice says; each field fills the placeholder of its name ({title}, {state}, {tab},
// {link}, {time}).
struct PhoneNoticeFields
{
    QString title;
    QString state;
    QString tab;
    QString link;
    QString time;
};

// Fills the user's notice address and body with a notice's fields. Text in, text out: no network.
// A placeholder is replaced once, left to right, so a value that reads like a placeholder stays as
// it is; unknown names in braces are kept.
namespace PhoneNoticeTemplate {

// Every value percent-encoded as UTF-8 (only A-Z a-z 0-9 - . _ ~ stay), so it fits a path segment
// as well as a query value. The template's own text is kept as typed.
QString fillUrl(const QString& urlTemplate, const PhoneNoticeFields& fields);

struct Body
{
    QByteArray data;
    QByteArray contentType;
    bool json = false;
};

// A template that is a JSON document once its values are filled in (values go inside JSON strings,
// e.g. {"text":"{title}"}) gets the values JSON-escaped and is sent as application/json; any
// other template is a form: values percent-encoded, application/x-www-form-urlencoded.
Body fillBody(const QString& bodyTemplate, const PhoneNoticeFields& fields);

// Address templates sent in the clear (http://), which the settings warn about.
bool isPlainHttp(const QString& urlTemplate);

// The {time} of a notice: "yyyy-MM-dd hh:mm:ss".
QString timeText(const QDateTime& when);

} // namespace PhoneNoticeTemplate
