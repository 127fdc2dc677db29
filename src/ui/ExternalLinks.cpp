/*
 * Checks an address and hands it to a process-wide replacement opener or, when none is set, to
 * QDesktopServices.
 */
#include "ui/ExternalLinks.h"

#include <QDebug>
#include <QDesktopServices>

namespace {

ExternalLinks::Opener g_opener;

} // namespace

namespace ExternalLinks {

bool isOpenable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openExternalLink(const QUrl& url)
{
    if (!isOpenable(url)) {
        // User name and password are stripped before the address reaches the log.
        qDebug() << "openExternalLink refused" << url.toString(QUrl::RemoveUserInfo);
        return false;
    }
    if (g_opener)
        return g_opener(url);
    return QDesktopServices::openUrl(url);
}

void setOpenerForTests(Opener opener)
{
    g_opener = std::move(opener);
}

} // namespace ExternalLinks

namespace ExternalLinks {

QString chatIconHtml(const QString& chatUrl)
{
    return QStringLiteral("<a href='%1' target='blank'><img src='qq.gif'></a>").arg(chatUrl.toHtmlEscaped());
}

} // namespace ExternalLinks
