#pragma once

#include <QString>

class QTextBrowser;
class QWidget;

// The usage and agent dialogs show an HTML file installed beside the executable.
namespace HtmlContent {

// The file's text decoded as UTF-8; empty when the file is missing or unreadable.
QString readFile(const QString& fileName);

// A borderless text browser filling the dialog (vertical layout), showing the file, with
// automatic link following off: the dialog decides what a clicked link does.
QTextBrowser* fillDialog(QWidget* dialog, const QString& fileName);

} // namespace HtmlContent
