/*
 * Refuses or silently drops each request a page makes of the user, so no modal window stops code
 * that drives the browser unattended. Requests that arrive as signals are connected in the
 * constructor, while script dialogs, console output and file choosing are virtual functions that
 * the engine calls.
 */
#include "browser/WebPage.h"

#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    // The signal hands over a const error and rejectCertificate() is not const, hence the copy.
    // Rejecting ends the load of that address.
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError answer = error;
        answer.rejectCertificate();
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
    // Assigning a default-constructed, null authenticator cancels the sign-in.
    connect(this, &QWebEnginePage::authenticationRequired, this,
        [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
        [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
        [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
        [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
        [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
        [](QWebEngineFullScreenRequest request) { request.reject(); });
}

void WebPage::javaScriptAlert(const QUrl&, const QString&) { }

// False is what a script sees when the user presses Cancel.
bool WebPage::javaScriptConfirm(const QUrl&, const QString&)
{
    return false;
}

// The result string stays untouched, and with false the script receives null.
bool WebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

// Warnings and errors are dropped, so a script that wants to be heard through consoleLine() must
// write at the info level.
void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int, const QString&)
{
    if (level == InfoMessageLevel)
        emit consoleLine(message);
}

// An empty list counts as a cancelled file dialog.
QStringList WebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    return {};
}
