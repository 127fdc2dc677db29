#pragma once

#include <QDate>
#include <QString>

// Process-wide configuration values, filled once at start-up by Settings::load(). Read them freely;
// change them only through Settings::set(), which keeps the file, the value and its listeners together.
extern QString G_CONTACT_QQ;
extern QString G_SOFT_URL;
extern QString G_SOFT_TITLE;
extern QString G_QQ_CHAT_URL;
extern int G_ENUM_JIANLOU;
extern int G_ZI_JIANLOU;
extern int G_SHOW_PASSWD;
extern int G_SHOW_SHENQING;
extern int G_DAILI;
extern QString G_MAIL_ADDRESS;
extern QString G_MAIL_PASSWD;
extern int G_MAIL_SAVE;
extern int G_MAIL_CLICKNUM;
extern QDate G_MAIL_CLICKDATE;
extern QString G_LOGIN_URL;
extern QString G_ALL_GOODS_URL;
extern int G_AUTO_LOGIN;
extern QString G_LOGIN_USER;
extern QString G_LOGIN_PASSWD;
extern int G_WAIT_SEC;
// main/notify: 1 = desktop notices when something is won or a run ends by itself (default 1).
extern int G_NOTIFY;
// main/mintotray: 1 = minimising the window while a run goes hides it to the tray, where the desktop
// has one (default 1).
extern int G_MIN_TO_TRAY;
// main/historydays: days the run history keeps its records (default 90; below 1 reads as 90).
extern int G_HISTORY_DAYS;
// main/noticeurl and main/noticebody: the phone notice's address and body templates (empty: no
// phone notices). Stored protected like the passwords: the address may carry a private token.
extern QString G_NOTICE_URL;
extern QString G_NOTICE_BODY;
// schedule/enum and schedule/zi: each grab tab's daily start as DailySchedule writes it (empty: none).
extern QString G_ENUM_SCHEDULE;
extern QString G_ZI_SCHEDULE;
// main/parallelapplies: 同时申请商品数, the applies a run keeps in flight, each in a page of its own
// (default 1: one product after the other; read within 1..kMaxParallelApplies).
extern int G_PARALLEL_APPLIES;
// schedule/enum_due and schedule/zi_due: the daily start planned and neither made nor said yet (site
// time in ms since the epoch, as text; empty: none), so a start missed while the program was not
// running is said at the next start.
extern QString G_ENUM_SCHEDULE_DUE;
extern QString G_ZI_SCHEDULE_DUE;

namespace ConfigDefaults {

extern const char* const kContactQq; // customer-service contact number
extern const char* const kSoftUrl; // the program's web site
extern const char* const kSoftTitle; // "Korvel自动试用软件V" and the project version
extern const char* const kChatTemplate; // chat link, "%1" = contact number
extern const char* const kLoginUrl; // the site's login page
extern const char* const kAllGoodsUrl; // the site's product-list root
// Twenty pages take a launch minute's usual list of ticked products all at once; each page more
// costs the browser's memory and adds a request from the same account that the site sees at the
// same instant.
constexpr int kMaxParallelApplies = 20;

// Puts every value back to its default (tests; Settings::read() starts from these as well).
void reset();

} // namespace ConfigDefaults
