#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

// One product block of a list page, as it becomes a product row.
struct ListProduct
{
    QString title;
    QString orderPrice;
    QString remaining;
    QString grabPrice;
    QString state;
    QString link;
    QString imageLink;
};

struct ListPageResult
{
    QList<ListProduct> products;
    // A block linked to a product already known: that block and the rest of the page were not read.
    bool stoppedAtDuplicate = false;
};

// Cuts one list page into product blocks and reads each block's fields.
namespace ListPageParser {

// `knownLinks` are the links already in the table; links found earlier on the same page count as
// known as well, since their rows stand in the table by then.
ListPageResult parse(QStringView page, bool waitingMode, const QSet<QString>& knownLinks);

// True when a block is taken: in waiting mode a block with the waiting mark; otherwise (and also
// in waiting mode) a block with the grab mark or the coming mark.
bool blockPasses(QStringView block, bool waitingMode);

// The remaining-copies text: emphasis tags removed, first character (the colon) dropped, trimmed.
QString remainingCopies(QStringView block);

} // namespace ListPageParser
