#pragma once

#include <QString>

// The customer-service chat icon shared by the tool bar and the contact dialog.
namespace ChatLink {

// An anchor to the chat address around the image "qq.gif" (relative to the working directory).
QString iconHtml(const QString& chatUrl);

// Opens the configured chat address (G_QQ_CHAT_URL) through the http/https-only opener.
bool open();

} // namespace ChatLink
