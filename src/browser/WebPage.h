#pragma once

#include <QWebEnginePage>

// A page that never asks the user anything: script dialogs, certificate questions, permission,
// file and sign-in requests are answered in the negative without showing a window. Console messages
// are not shown anywhere; the lines written at the info level are passed on as consoleLine().
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    WebPage(QWebEngineProfile* profile, QObject* parent);

signals:
    void consoleLine(const QString& message);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(
        const QUrl& securityOrigin, const QString& msg, const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber, const QString& sourceID) override;
    QStringList chooseFiles(
        FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes) override;
};
