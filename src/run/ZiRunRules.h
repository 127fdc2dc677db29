#pragma once

#include "run/GrabRunRules.h"

class ProductRowModel;

// The custom tab's runs: every row of the table at the run's start, pass after pass, each link read
// at its turn (an edit made during the run counts); a row removed meanwhile is gone, and a pass whose
// rows are all gone ends the run. Passes follow at once, with 250 ms between them only when the pass
// before applied for nothing. A caption is judged by the custom states (site/ZiGrabStates).
class ZiRunRules : public GrabRunRules
{
public:
    static constexpr int kIdlePassDelayMs = 250;

    explicit ZiRunRules(const ProductRowModel* model);

    void runStarts() override;
    void runEnds(int reason) override;
    int delayBeforePassMs(int pass, bool previousPassApplied) const override;
    QList<GrabRunRow> rowsOfPass(int pass) override;
    RowCheck checkRow(GrabRunRow& row, int position) override;
    void applyStarts(const GrabRunRow& row) override;
    void judge(const GrabRunRow& row, ApplyOutcome& outcome, int position) override;

private:
    const ProductRowModel* m_model;
    QList<GrabRunRow> m_runRows; // the rows of the run, taken at its start
};
