#include "run/ZiRunRules.h"

#include "config/ConfigValues.h"
#include "run/ProductRowModel.h"
#include "site/ZiGrabStates.h"

#include <QDebug>

ZiRunRules::ZiRunRules(const ProductRowModel* model)
    : m_model(model)
{ }

void ZiRunRules::runStarts()
{
    // Rows are followed by handle: the table may change under the run.
    m_runRows.clear();
    for (int number = 0; number < m_model->rowCount(); ++number)
        m_runRows.append({m_model->handle(number), QString()});
}

void ZiRunRules::runEnds(int)
{
    m_runRows.clear();
}

int ZiRunRules::delayBeforePassMs(int pass, bool previousPassApplied) const
{
    // Nothing was applied for in the pass before: wait a little instead of spinning.
    return pass > 1 && !previousPassApplied ? kIdlePassDelayMs : 0;
}

QList<GrabRunRow> ZiRunRules::rowsOfPass(int)
{
    return m_runRows;
}

GrabRunRules::RowCheck ZiRunRules::checkRow(GrabRunRow& runRow, int)
{
    const int number = m_model->rowOf(runRow.row);
    if (number < 0)
        return RowCheck::Gone;
    runRow.link = m_model->row(number).link.trimmed();
    return runRow.link.isEmpty() ? RowCheck::Skip : RowCheck::Apply;
}

void ZiRunRules::applyStarts(const GrabRunRow&)
{
    qDebug() << "startClickUrlLink_start";
}

void ZiRunRules::judge(const GrabRunRow& row, ApplyOutcome& outcome, int)
{
    qDebug() << "getstrgetstr" << outcome.caption;
    const ZiGrabStates states
        = ZiGrabStates::forResult(ZiGrabStates::normalizedResult(outcome.caption), outcome.pass, G_ZI_JIANLOU);
    if (states.activityEnded)
        qDebug() << "already_sucess" << row.link;
    if (!states.change)
        return;
    outcome.applyState = {states.applyState, ProductRowModel::resultColour(), true, QString()};
    outcome.productState = {states.productState, states.productColor, states.productBold, QString()};
}
