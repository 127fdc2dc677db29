/*
 * Maps the caption an apply returned to the texts, colour and weight of a row's two state cells.
 * forResult compares captions exactly, so a blank one has to pass through normalizedResult first.
 * Each recognised caption starts from redStates, and the pick-up branch then overrides parts of
 * it.
 */
#include "site/ZiGrabStates.h"

namespace {

ZiGrabStates redStates(const QString& applyState, const QString& productState)
{
    ZiGrabStates states;
    states.change = true;
    states.applyState = applyState;
    states.productState = productState;
    states.productColor = ZiGrabStates::red();
    states.productBold = true;
    return states;
}

} // namespace

QColor ZiGrabStates::red()
{
    return QColor(255, 0, 0);
}

QColor ZiGrabStates::blue()
{
    return QColor(0, 0, 204);
}

QString ZiGrabStates::normalizedResult(const QString& buttonText)
{
    return buttonText.trimmed().isEmpty() ? QStringLiteral("还有机会") : buttonText;
}

ZiGrabStates ZiGrabStates::forResult(const QString& result, int pass, int jianlou)
{
    const QString number = QString::number(pass);
    if (result == QStringLiteral("抢购成功") || result.startsWith(QStringLiteral("抢购中")))
        return redStates(QStringLiteral("正在抢购(第%1次)").arg(number), QStringLiteral("已抢购"));
    if (result == QStringLiteral("还有机会")) {
        // Pass 3 with jianlou 1 gives "正在申请(第3次)" and a blue "还有机会" in normal weight. Any other
        // value shows the row as failed and sets activityEnded.
        if (jianlou == 1) {
            ZiGrabStates states = redStates(QStringLiteral("正在申请(第%1次)").arg(number), QStringLiteral("还有机会"));
            states.productColor = blue();
            states.productBold = false;
            return states;
        }
        ZiGrabStates states = redStates(QStringLiteral("失败"), QStringLiteral("活动结束"));
        states.activityEnded = true;
        return states;
    }
    if (result == QStringLiteral("即将上线"))
        return redStates(QStringLiteral("即将上线(检测第%1次)").arg(number), QStringLiteral("即将上线"));
    if (result == QStringLiteral("活动结束"))
        return redStates(QStringLiteral("继续抢购(第%1次)").arg(number), QStringLiteral("活动结束"));
    if (result == QStringLiteral("我要抢购"))
        return redStates(QStringLiteral("正在抢购(第%1次)").arg(number), QStringLiteral("我要抢购"));
    // An unknown caption, the empty one included, leaves change false, so neither cell is touched.
    return ZiGrabStates();
}
