#pragma once

#include <QString>

// Every piece of JavaScript the program runs in a page lives here. The scripts run in the
// application's own world, so the page's scripts can neither see nor replace what they keep.
// Values go in as JSON arguments of a function expression, never spliced into the script body.
//
// Per document the scripts keep one record, made when the document is created on the application world's window:
//   window.__korvel = { document, token, scans, order }
// "document" detects a window object that outlived its document; "token" names the document for
// the ready state; "scans" holds the elements of the latest 16 scans by scan id, so a handle
// (scan id, position) taken from one document never reaches an element of a later one.
namespace PageScripts {

// Returns [token, document.readyState]; the token is set to `newToken` on a document without one.
QString documentState(const QString& newToken);

// Stores every element of the document in order under the scan id and returns
// [token, [[kind, class, name, type, onclick], ...], address of the document]; kind: 1 = <input>, 2 = text-input
// view, 4 = button-input view.
QString scanElements(const QString& newToken, const QString& scanId);

// Rendered text of a scanned element, or false when the handle no longer reaches it.
QString elementText(const QString& scanId, int index);
// Sets the value of a scanned element; true when done.
QString setElementValue(const QString& scanId, int index, const QString& value);
// Synthetic click (handlers run, forms submit); true when done.
QString clickElement(const QString& scanId, int index);

// In the document named `token` only, and once it is complete: the first element in document order whose class
// attribute, trimmed of white space, is `className`; reads its rendered text, then clicks it. Returns [found, text,
// clicked, visitor], visitor telling whether the page after the click shows the signs of one served to a visitor (see
// VisitorSigns), or false when the document is another one.
QString clickFirstWithClass(const QString& token, const QString& className);

// Injected into every main-frame document as it is created: gives the document its record and a
// random token, and at the document's load event writes a console line naming both the token and the
// document's address, which reaches the program before the engine's own report of the ended load.
QString loadReporter();
// Token and address of such a console line; false for any other line. The page can write the same
// line: a report only says which document to confirm, never that it is confirmed.
bool readLoadReport(const QString& line, QString* token, QString* address);

// Posts a message to the page's own task queue that, when its turn comes, writes a console line naming
// `token`: every task the page had queued before (its reactions to what was just written into it
// among them) has run by then. The page cannot forge the line without the token.
QString settleProbe(const QString& token);
// The token of such a line; false for any other line.
bool readSettleReport(const QString& line, QString* token);

// Load timing of the current document in ms from the start of its navigation to the end of its
// load event, or -1 while unknown (used by measurements).
QString loadDuration();

// A JSON text of `value` that is safe to use as a JavaScript expression.
QString jsonString(const QString& value);

} // namespace PageScripts
