#include "browser/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace PageScripts {

namespace {

const char* const kLoadReportPrefix = "korvel-load-ended ";
const char* const kSettleReportPrefix = "korvel-settled ";

// Finds or creates the record of the current document. `t` is the token for a new record.
const char* const kRecord = R"JS(
    var k = window.__korvel;
    if (!k || k.document !== document) {
        k = { document: document, token: t, scans: {}, order: [] };
        window.__korvel = k;
    }
)JS";

// The element of a handle, or null when the handle belongs to another document or scan,
// or the element has left the document since.
const char* const kElement = R"JS(
    var k = window.__korvel;
    if (!k || k.document !== document || !Object.prototype.hasOwnProperty.call(k.scans, s)) return false;
    var el = k.scans[s][i];
    if (!el || !el.isConnected) return false;
)JS";

QString call(const QString& params, const QString& body, const QString& args)
{
    return QStringLiteral("(function(%1){'use strict';%2})(%3)").arg(params, body, args);
}

QString handleArgs(const QString& scanId, int index)
{
    return jsonString(scanId) + QLatin1Char(',') + QString::number(index);
}

} // namespace

QString jsonString(const QString& value)
{
    const QJsonArray wrapped {value};
    QString json = QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    // Line and paragraph separators are valid in JSON but ended string literals in older engines.
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return json;
}

QString documentState(const QString& newToken)
{
    return call(QStringLiteral("t"),
        QString::fromLatin1(kRecord) + QStringLiteral("return [k.token, String(document.readyState)];"),
        jsonString(newToken));
}

QString scanElements(const QString& newToken, const QString& scanId)
{
    static const QString body = QString::fromLatin1(kRecord) + QStringLiteral(R"JS(
    var all = document.getElementsByTagName('*');
    var els = [], rows = [];
    var textTypes = ['text', 'password', 'email', 'search', 'tel', 'url', 'number', 'hidden'];
    var buttonTypes = ['button', 'submit', 'reset'];
    for (var n = 0; n < all.length; ++n) {
        var el = all[n];
        var kind = 0, name = '', type = '';
        if (el.localName === 'input' && el.namespaceURI === 'http://www.w3.org/1999/xhtml') {
            kind = 1;
            var normal = String(el.type).toLowerCase();
            if (textTypes.indexOf(normal) >= 0) kind |= 2;
            if (buttonTypes.indexOf(normal) >= 0) kind |= 4;
            name = el.getAttribute('name') || '';
            type = el.hasAttribute('type') ? el.getAttribute('type') : normal;
        }
        els.push(el);
        rows.push([kind, el.getAttribute('class') || '', name, type, el.getAttribute('onclick') || '']);
    }
    k.scans[s] = els;
    k.order.push(s);
    while (k.order.length > 16) delete k.scans[k.order.shift()];
    return [k.token, rows, String(location.href)];
)JS");
    return call(QStringLiteral("t,s"), body, jsonString(newToken) + QLatin1Char(',') + jsonString(scanId));
}

QString elementText(const QString& scanId, int index)
{
    return call(QStringLiteral("s,i"),
        QString::fromLatin1(kElement)
            + QStringLiteral(
                "var text = el.innerText; return typeof text === 'string' ? text : String(el.textContent);"),
        handleArgs(scanId, index));
}

QString setElementValue(const QString& scanId, int index, const QString& value)
{
    return call(QStringLiteral("s,i,v"),
        QString::fromLatin1(kElement)
            + QStringLiteral("if (!('value' in el)) return false; el.value = v; return true;"),
        handleArgs(scanId, index) + QLatin1Char(',') + jsonString(value));
}

QString clickElement(const QString& scanId, int index)
{
    return call(QStringLiteral("s,i"),
        QString::fromLatin1(kElement)
            + QStringLiteral("if (typeof el.click !== 'function') return false; el.click(); return true;"),
        handleArgs(scanId, index));
}

QString clickFirstWithClass(const QString& token, const QString& className)
{
    // The white space trimmed is that of the program's own string trimming (Unicode spaces included).
    // Only elements whose class attribute contains the name can match: the engine's selector finds
    // them (in document order) without a script step per element.
    static const QString body = QStringLiteral(R"JS(
    var k = window.__korvel;
    if (!k || k.document !== document || k.token !== t || document.readyState !== 'complete') return false;
    var space = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;
    var all = c ? document.querySelectorAll('[class*="' + CSS.escape(c) + '"]') : document.getElementsByTagName('*');
    // Signs of a page served to a visitor, read after the click in the same call: the login form's
    // password input (named "pass") or the site's login anchor (onclick="showLogin...").
    var visitor = function() {
        var some = document.querySelectorAll('input[name], [onclick]');
        for (var m = 0; m < some.length; ++m) {
            var e = some[m];
            if (e.localName === 'input' && e.namespaceURI === 'http://www.w3.org/1999/xhtml'
                && String(e.getAttribute('name') || '').toLowerCase() === 'pass') return true;
            var handler = e.getAttribute('onclick');
            if (handler !== null && handler.replace(space, '').indexOf('showLogin') === 0) return true;
        }
        return false;
    };
    for (var n = 0; n < all.length; ++n) {
        var el = all[n];
        var cls = el.getAttribute('class');
        if (cls === null || cls.replace(space, '') !== c) continue;
        var text = el.innerText;
        if (typeof text !== 'string') text = String(el.textContent);
        var clickable = typeof el.click === 'function';
        if (clickable) el.click();
        return [true, text, clickable, visitor()];
    }
    return [false, '', false, visitor()];
)JS");
    return call(QStringLiteral("t,c"), body, jsonString(token) + QLatin1Char(',') + jsonString(className));
}

QString loadReporter()
{
    // The token is made here, in the application's world: the page can write a line like ours to the
    // console, but it cannot learn a token that a later script of ours will then find on the document.
    // The engine lays a hidden page out only when something asks; asking once the document is parsed
    // lets the layout run while its pictures still load, instead of after the load event, where the
    // click would wait for it.
    static const QString body = QStringLiteral(R"JS(
    var bytes = new Uint32Array(4);
    crypto.getRandomValues(bytes);
    var t = Array.prototype.map.call(bytes, function(b) { return ('0000000' + b.toString(16)).slice(-8); }).join('');
)JS") + QString::fromLatin1(kRecord)
        + QStringLiteral(R"JS(
    document.addEventListener('DOMContentLoaded', function() { document.documentElement.getBoundingClientRect(); });
    window.addEventListener('load', function() { console.log(p + k.token + ' ' + location.href); });
)JS");
    return call(QStringLiteral("p"), body, jsonString(QLatin1String(kLoadReportPrefix)));
}

bool readLoadReport(const QString& line, QString* token, QString* address)
{
    if (!line.startsWith(QLatin1String(kLoadReportPrefix)))
        return false;
    const QStringView rest = QStringView(line).mid(qstrlen(kLoadReportPrefix));
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    if (space <= 0 || space + 1 >= rest.size())
        return false;
    *token = rest.left(space).toString();
    *address = rest.mid(space + 1).toString();
    return true;
}

QString settleProbe(const QString& token)
{
    // A message channel, not a timer: the engine slows the timers of a hidden page down to one a
    // second, but not its messages.
    static const QString body = QStringLiteral(R"JS(
    var c = new MessageChannel();
    c.port1.onmessage = function() { c.port1.close(); console.log(p + t); };
    c.port2.postMessage(0);
    return true;
)JS");
    return call(QStringLiteral("p,t"), body,
        jsonString(QLatin1String(kSettleReportPrefix)) + QLatin1Char(',') + jsonString(token));
}

bool readSettleReport(const QString& line, QString* token)
{
    if (!line.startsWith(QLatin1String(kSettleReportPrefix)))
        return false;
    *token = line.mid(qstrlen(kSettleReportPrefix));
    return !token->isEmpty();
}

QString loadDuration()
{
    return QStringLiteral(R"JS((function(){
    var entries = performance.getEntriesByType('navigation');
    if (!entries.length || !(entries[0].loadEventEnd > 0)) return -1;
    return entries[0].loadEventEnd;
})())JS");
}

} // namespace PageScripts
