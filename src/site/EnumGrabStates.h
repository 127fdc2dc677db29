#pragma once

#include <QString>

// The two state texts a grab result writes into a product row (application state, product state).
struct EnumGrabStates
{
    QString applyState;
    QString productState;

    bool isEmpty() const { return applyState.isEmpty() && productState.isEmpty(); }

    // The states for an apply button caption in the given pass; empty when the row keeps its states.
    // "还有机会" only counts when picking up leftovers is switched on (main/enum_jianlou 1).
    static EnumGrabStates forResult(const QString& result, int pass, int enumJianLou);
    // The same for a caption as an apply read it: a page that gave none, or only blanks, counts as
    // "还有机会".
    static EnumGrabStates forCaption(const QString& caption, int pass, int enumJianLou);
};
