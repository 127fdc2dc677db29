#pragma once

#include <QString>

class QDialog;
class QSize;
class QTextBrowser;

// The usage and agent dialogs show an HTML file installed beside the executable.
namespace HtmlContent {

// The file's text decoded as UTF-8; empty when the file is missing or unreadable.
QString readFile(const QString& fileName);

// Gives the dialog its fixed size, icon and white background, and fills it with a borderless text
// browser showing the file, with automatic link following off: the dialog decides what a clicked
// link does.
QTextBrowser* fillDialog(QDialog* dialog, const QSize& size, const QString& iconPath, const QString& fileName);

} // namespace HtmlContent
