#pragma once

#include "site/ApplyOutcome.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QString>

// One row of a pass: the table row (a handle that turns invalid when the row is removed) and the
// product link to apply for.
struct GrabRunRow
{
    QPersistentModelIndex row;
    QString link;
};

// A tab's rules for its runs: which rows a pass takes, the pause before a pass, what an apply's
// caption means for a row, and the tab's own log lines. The engine keeps the order and the waits.
class GrabRunRules
{
public:
    // What a row of the pass is at its turn.
    enum class RowCheck {
        Apply, // apply for `link` (the rules may have refreshed it)
        Skip, // not now (unticked, empty link)
        Gone // the row no longer exists; a pass whose rows are all gone ends the run
    };

    virtual ~GrabRunRules() = default;

    virtual void runStarts() { }
    // `reason` is a GrabRunEngine::EndReason.
    virtual void runEnds(int reason) { Q_UNUSED(reason); }
    // The pause before pass `pass`; `previousPassApplied` tells whether the pass before applied anything.
    virtual int delayBeforePassMs(int pass, bool previousPassApplied) const = 0;
    // The rows of a pass, taken at its start.
    virtual QList<GrabRunRow> rowsOfPass(int pass) = 0;
    virtual RowCheck checkRow(GrabRunRow& row, int position) = 0;
    // Called once per row before its apply, and before each apply of it (again after a renewed login).
    virtual void rowStarts(const GrabRunRow& row) { Q_UNUSED(row); }
    virtual void applyStarts(const GrabRunRow& row) { Q_UNUSED(row); }
    // Sets the states the outcome's caption (empty when the page gave none) means for the row;
    // states left empty keep the row's.
    virtual void judge(const GrabRunRow& row, ApplyOutcome& outcome, int position) = 0;
};
