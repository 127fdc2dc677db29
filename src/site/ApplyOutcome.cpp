#include "site/ApplyOutcome.h"

QString ApplyOutcome::openFailureText()
{
    return QStringLiteral("无法打开");
}

QString ApplyOutcome::recordedApplyState() const
{
    if (!sessionLost && !openFailure.isEmpty())
        return productState.isEmpty() ? QString() : openFailureText();
    return applyState.text;
}

QString ApplyOutcome::recordedProductState() const
{
    // The product state only counts when the apply wrote the row's states.
    return recordedApplyState().isEmpty() ? QString() : productState.text;
}
