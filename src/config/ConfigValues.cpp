#include "config/ConfigValues.h"

#include "KorvelVersion.h"

QString G_CONTACT_QQ;
QString G_SOFT_URL;
QString G_SOFT_TITLE;
QString G_QQ_CHAT_URL;
int G_ENUM_JIANLOU = 0;
int G_ZI_JIANLOU = 0;
int G_SHOW_PASSWD = 0;
int G_SHOW_SHENQING = 0;
int G_DAILI = 0;
QString G_MAIL_ADDRESS;
QString G_MAIL_PASSWD;
int G_MAIL_SAVE = 1;
int G_MAIL_CLICKNUM = 0;
QDate G_MAIL_CLICKDATE;
QString G_LOGIN_URL;
QString G_ALL_GOODS_URL;
int G_AUTO_LOGIN = 0;
QString G_LOGIN_USER;
QString G_LOGIN_PASSWD;
int G_WAIT_SEC = 0;
int G_NOTIFY = 1;
int G_HISTORY_DAYS = 90;
QString G_NOTICE_URL;
QString G_NOTICE_BODY;
int G_MIN_TO_TRAY = 1;

namespace ConfigDefaults {

const char* const kContactQq = "800088123";
const char* const kSoftUrl = "http://www.korvel.cn";
const char* const kSoftTitle = "Korvel自动试用软件V" KORVEL_VERSION;
const char* const kChatTemplate = "http://wpa.qq.com/msgrd?v=3&uin=%1&site=qq&menu=yes";
const char* const kLoginUrl = "http://www.tarvona.com/login";
const char* const kAllGoodsUrl = "http://www.tarvona.com/list";

void reset()
{
    G_CONTACT_QQ = QString::fromUtf8(kContactQq);
    G_SOFT_URL = QString::fromUtf8(kSoftUrl);
    G_SOFT_TITLE = QString::fromUtf8(kSoftTitle);
    G_QQ_CHAT_URL = QString::fromUtf8(kChatTemplate).replace(QStringLiteral("%1"), G_CONTACT_QQ);
    G_ENUM_JIANLOU = 0;
    G_ZI_JIANLOU = 0;
    G_SHOW_PASSWD = 0;
    G_SHOW_SHENQING = 0;
    G_DAILI = 0;
    G_MAIL_ADDRESS.clear();
    G_MAIL_PASSWD.clear();
    G_MAIL_SAVE = 1;
    G_MAIL_CLICKNUM = 0;
    G_MAIL_CLICKDATE = QDate();
    G_LOGIN_URL = QString::fromUtf8(kLoginUrl);
    G_ALL_GOODS_URL = QString::fromUtf8(kAllGoodsUrl);
    G_AUTO_LOGIN = 0;
    G_LOGIN_USER.clear();
    G_LOGIN_PASSWD.clear();
    G_WAIT_SEC = 0;
    G_NOTIFY = 1;
    G_HISTORY_DAYS = 90;
    G_NOTICE_URL.clear();
    G_NOTICE_BODY.clear();
    G_MIN_TO_TRAY = 1;
}

} // namespace ConfigDefaults
