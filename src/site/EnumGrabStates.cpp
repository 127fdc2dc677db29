#include "site/EnumGrabStates.h"

EnumGrabStates EnumGrabStates::forResult(const QString& result, int pass, int enumJianLou)
{
    const QString number = QString::number(pass);
    // The second caption is matched by its beginning, so text after it does not matter.
    if (result == QStringLiteral("抢购成功") || result.startsWith(QStringLiteral("抢购中")))
        return {QStringLiteral("正在抢购(第%1次)").arg(number), QStringLiteral("已抢购")};
    // With any other setting this caption matches no later branch and ends in the empty result.
    if (result == QStringLiteral("还有机会") && enumJianLou == 1)
        return {QStringLiteral("正在申请(第%1次)").arg(number), QStringLiteral("还有机会")};
    if (result == QStringLiteral("即将上线"))
        return {QStringLiteral("即将上线(检测第%1次)").arg(number), QStringLiteral("即将上线")};
    if (result == QStringLiteral("活动结束"))
        return {QStringLiteral("继续抢购(第%1次)").arg(number), QStringLiteral("活动结束")};
    if (result == QStringLiteral("我要抢购"))
        return {QStringLiteral("正在抢购(第%1次)").arg(number), QStringLiteral("我要抢购")};
    return {};
}

EnumGrabStates EnumGrabStates::forCaption(const QString& caption, int pass, int enumJianLou)
{
    return forResult(caption.trimmed().isEmpty() ? QStringLiteral("还有机会") : caption, pass, enumJianLou);
}
