/*
 * Supplies a grab run with the ticked rows of the product table and turns each apply's caption
 * into the states to show. Rows are listed when a pass starts and looked up again by handle at
 * their turn, so the table may change in between. The model is borrowed, only read, and must
 * outlive this object.
 */
#include "run/EnumRunRules.h"

#include "config/ConfigValues.h"
#include "run/GrabRunEngine.h"
#include "run/ProductRowModel.h"
#include "site/EnumGrabStates.h"

#include <QDebug>
#include <QStringList>

namespace {

StateText resultState(const QString& text)
{
    // The values go by position: text, colour, bold, tool tip.
    return {text, ProductRowModel::resultColour(), true, QString()};
}

} // namespace

EnumRunRules::EnumRunRules(const ProductRowModel* model)
    : m_model(model)
{ }

void EnumRunRules::runEnds(int reason)
{
    if (reason == GrabRunEngine::Paused)
        qDebug() << "暂停所有操作";
}

int EnumRunRules::delayBeforePassMs(int, bool) const
{
    return kPassDelayMs;
}

QList<GrabRunRow> EnumRunRules::rowsOfPass(int)
{
    QStringList texts;
    QList<GrabRunRow> rows;
    for (int number = 0; number < m_model->rowCount(); ++number) {
        const ProductRow& product = m_model->row(number);
        if (!product.checked)
            continue;
        // "row^^link", as the entry appears in the diagnostic log.
        texts << QString::number(number) + QStringLiteral("^^") + product.link;
        // The handle, not the number, is kept: removing a row above shifts the numbers, and
        // checkRow() finds the current one with rowOf().
        rows.append({m_model->handle(number), product.link});
    }
    qDebug() << "start_chongxin_meiju" << texts;
    return rows;
}

GrabRunRules::RowCheck EnumRunRules::checkRow(GrabRunRow& row, int)
{
    qDebug() << "ssssurl" << row.link;
    const int number = m_model->rowOf(row.row);
    // The test for a negative number, a row no longer in the table, must come first, since row()
    // needs a valid one.
    return number >= 0 && m_model->row(number).checked ? RowCheck::Apply : RowCheck::Skip;
}

void EnumRunRules::rowStarts(const GrabRunRow&)
{
    qDebug() << "startClickUrlLink_start";
}

void EnumRunRules::judge(const GrabRunRow& row, ApplyOutcome& outcome, int position)
{
    qDebug() << "getstr" << outcome.caption;
    const EnumGrabStates states = EnumGrabStates::forCaption(outcome.caption, outcome.pass, G_ENUM_JIANLOU);
    // A caption without states of its own leaves those already in `outcome` untouched.
    if (!states.isEmpty()) {
        outcome.applyState = resultState(states.applyState);
        outcome.productState = resultState(states.productState);
    }
    qDebug() << "current_url" << row.link;
    qDebug() << "qiang_num_id" << outcome.pass << position;
}
