/*
 * Reads an HTML file from the application folder and shows it in a text browser that fills a
 * fixed-size dialog. A file that cannot be opened gives an empty browser and no error.
 */
#include "ui/HtmlContent.h"

#include "kit/AppPaths.h"
#include "kit/CommonKor.h"

#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace HtmlContent {

QString readFile(const QString& fileName)
{
    QFile file(AppPaths::appFolder() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QTextBrowser* fillDialog(QDialog* dialog, const QSize& size, const QString& iconPath, const QString& fileName)
{
    dialog->setFixedSize(size);
    dialog->setWindowIcon(QIcon(iconPath));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(dialog, 255, 255, 255);

    // The dialog is the parent and deletes the browser, so callers only borrow the returned
    // pointer.
    auto* browser = new QTextBrowser(dialog);
    browser->setStyleSheet(QStringLiteral("QTextBrowser{border-width:0;border-style:outset}"));
    // A click now only emits anchorClicked, so the caller must connect to that signal for links to
    // do something.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setHtml(readFile(fileName));
    // The dialogs have a fixed size: a longer text scrolls instead of being cut off.
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setLineWrapMode(QTextEdit::WidgetWidth);

    auto* layout = new QVBoxLayout;
    layout->addWidget(browser);
    // Qt refuses a second layout on the same widget, so fill each dialog once.
    dialog->setLayout(layout);
    return browser;
}

} // namespace HtmlContent
