#include "FuzzInput.h"

#include "browser/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The script text before the arguments: the same script built with neutral arguments, cut before
// them. `neutralArgs` is the argument text of that script.
QString scriptHead(const QString& neutralScript, const QString& neutralArgs)
{
    FUZZ_CHECK(neutralScript.endsWith(neutralArgs + QLatin1Char(')')));
    return neutralScript.chopped(neutralArgs.size() + 1);
}

// The script must be the fixed head, the arguments and the closing parenthesis, and the arguments
// read as JSON must be exactly the values passed in: no value can end its literal and add code.
void checkScript(const QString& script, const QString& head, const QJsonArray& expected)
{
    FUZZ_CHECK(script.startsWith(head));
    FUZZ_CHECK(script.endsWith(QLatin1Char(')')));
    const QString args = script.mid(head.size(), script.size() - head.size() - 1);
    for (const QChar c : args) {
        // Raw control characters and line separators end a string literal in a script.
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x2028 && c.unicode() != 0x2029);
    }
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson((QLatin1Char('[') + args + QLatin1Char(']')).toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(parsed.array() == expected);
}

} // namespace

// Input: document token \0 scan id \0 element index \0 value to set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList in = FuzzInput::fields(data, size, 4);
    const QString& token = in[0];
    const QString& scanId = in[1];
    const int index = in[2].toInt();
    const QString& value = in[3];
    const QString empty = PageScripts::jsonString(QString());

    FUZZ_CHECK(
        QJsonDocument::fromJson((QLatin1Char('[') + PageScripts::jsonString(value) + QLatin1Char(']')).toUtf8()).array()
        == QJsonArray {value});

    checkScript(PageScripts::documentState(token), scriptHead(PageScripts::documentState(QString()), empty),
        QJsonArray {token});
    checkScript(PageScripts::scanElements(token, scanId),
        scriptHead(PageScripts::scanElements(QString(), QString()), empty + QLatin1Char(',') + empty),
        QJsonArray {token, scanId});
    checkScript(PageScripts::elementText(scanId, index),
        scriptHead(PageScripts::elementText(QString(), 0), empty + QLatin1String(",0")), QJsonArray {scanId, index});
    checkScript(PageScripts::clickElement(scanId, index),
        scriptHead(PageScripts::clickElement(QString(), 0), empty + QLatin1String(",0")), QJsonArray {scanId, index});
    checkScript(PageScripts::setElementValue(scanId, index, value),
        scriptHead(PageScripts::setElementValue(QString(), 0, QString()), empty + QLatin1String(",0,") + empty),
        QJsonArray {scanId, index, value});
    return 0;
}
