/*
 * Builds the list of tool bar tiles and turns a position given as text back into one of its
 * entries. A tile's position is its index in that list, so lookups must use the same list the bar
 * was built from.
 */
#include "ui/ToolEntries.h"

namespace ToolEntries {

bool isAgentBuild(int daili)
{
    return daili == 1;
}

QList<Entry> entries(int daili)
{
    QList<Entry> list;
    list << Entry{QStringLiteral("使用介绍"), QStringLiteral("icon/title/explain.ico"), Dialog::Explain,
                  QStringLiteral("使用介绍")};
    list << Entry{QStringLiteral("咨询客服"), QStringLiteral("icon/title/zixun.ico"), Dialog::ZiXun,
                  QStringLiteral("咨询客服")};
    // Leaving this tile out shifts the later ones: Settings is at position 3 on the full bar of
    // six, but at 2 when daili is 1.
    if (!isAgentBuild(daili)) {
        list << Entry{QStringLiteral("代理合作"), QStringLiteral("icon/title/daili.ico"), Dialog::Daili,
                      QStringLiteral("代理合作")};
    }
    list << Entry{QStringLiteral("功能设置"), QStringLiteral("icon/title/set.ico"), Dialog::Settings, QString()};
    list << Entry{QStringLiteral("有奖参与"), QStringLiteral("icon/title/jiang.ico"), Dialog::Jiang, QString()};
    list << Entry{QStringLiteral("关于软件"), QStringLiteral("icon/title/about.ico"), Dialog::About,
                  QStringLiteral("关于软件")};
    return list;
}

bool entryAt(const QList<Entry>& list, const QString& position, Entry* entry)
{
    bool ok = false;
    const int index = position.toInt(&ok);
    // On a list of five, "4" is the last valid position; "5", "-1" and "abc" return false and
    // leave *entry untouched.
    if (!ok || index < 0 || index >= list.size())
        return false;
    *entry = list.at(index);
    return true;
}

QString captionHtml(const QString& caption)
{
    return QStringLiteral("<font color='yellow'>") + caption + QStringLiteral("</font>");
}

} // namespace ToolEntries
