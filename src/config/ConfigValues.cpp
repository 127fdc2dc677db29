#include "config/ConfigValues.h"

#include "KorvelVersion.h"

// The values themselves, their keys in the file and the reset to these defaults are in Settings.cpp.
namespace ConfigDefaults {

const char* const kContactQq = "800088123";
const char* const kSoftUrl = "http://www.korvel.cn";
const char* const kSoftTitle = "Korvel自动试用软件V" KORVEL_VERSION;
const char* const kChatTemplate = "http://wpa.qq.com/msgrd?v=3&uin=%1&site=qq&menu=yes";
const char* const kLoginUrl = "http://www.tarvona.com/login";
const char* const kAllGoodsUrl = "http://www.tarvona.com/list";

} // namespace ConfigDefaults
