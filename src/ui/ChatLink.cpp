/*
 * Builds the chat icon's markup and opens the configured address, whatever address that markup was
 * given.
 */
#include "ui/ChatLink.h"

#include "config/ConfigValues.h"
#include "kit/ExternalLinks.h"

#include <QUrl>

namespace ChatLink {

QString iconHtml(const QString& chatUrl)
{
    return QStringLiteral("<a href='%1' target='blank'><img src='qq.gif'></a>").arg(chatUrl.toHtmlEscaped());
}

bool open()
{
    return ExternalLinks::open(QUrl(G_QQ_CHAT_URL));
}

} // namespace ChatLink
