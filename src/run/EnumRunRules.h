#pragma once

#include "run/GrabRunRules.h"

class ProductRowModel;

// The enumerated tab's runs: each pass takes the rows ticked at its start, 250 ms after the pass
// before; a row unticked meanwhile is skipped at its turn. A caption is judged by the enumerated
// states (site/EnumGrabStates), with "还有机会" only while main/enum_jianlou is 1.
class EnumRunRules : public GrabRunRules
{
public:
    static constexpr int kPassDelayMs = 250;

    explicit EnumRunRules(const ProductRowModel* model);

    void runEnds(int reason) override;
    int delayBeforePassMs(int pass, bool previousPassApplied) const override;
    QList<GrabRunRow> rowsOfPass(int pass) override;
    RowCheck checkRow(GrabRunRow& row, int position) override;
    void rowStarts(const GrabRunRow& row) override;
    void judge(const GrabRunRow& row, ApplyOutcome& outcome, int position) override;

private:
    const ProductRowModel* m_model;
};
