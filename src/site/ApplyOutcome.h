#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

// A state cell's text and its look. An empty text writes nothing: the cell keeps what it shows.
struct StateText
{
    QString text;
    QColor colour;
    bool bold = false;
    QString toolTip; // empty: the cell's own text is its tooltip

    bool isEmpty() const { return text.isEmpty(); }
};

// What one apply for one product came to: what the product page said (filled by the browser
// driver), the states it means for the product's row (decided by the tab's rules) and which product
// and pass it was (for the history and the notices). A plain value: whoever keeps it reads no table.
struct ApplyOutcome
{
    // From the page.
    QString caption; // the apply button's caption read before the click; empty when there was none
    QString openFailure; // why the page could not be opened; empty when it opened
    // Why the site itself could not be reached ("HTTP 503", "连接被拒绝", "没有应答"), when that is
    // why the page did not open; empty for a failure of this page alone (404) or an opened page.
    QString siteDown;
    bool sessionLost = false; // the page was served to a visitor: the login has expired on the site
    bool clicked = false;
    bool cancelled = false; // the driver was retired during the apply: the outcome says nothing of the product

    // For the row; empty when the row keeps its states (or is gone).
    StateText applyState;
    StateText productState;

    // Which product, at which pass.
    QString link;
    QString title;
    int pass = 0;

    bool opened() const { return openFailure.isEmpty() && !sessionLost; }
    // The states a record of this apply names: the written ones, or "无法打开" for a page that did
    // not open.
    QString recordedApplyState() const;
    QString recordedProductState() const;

    static QString openFailureText();
};

Q_DECLARE_METATYPE(ApplyOutcome)
