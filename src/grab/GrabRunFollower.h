#pragma once

#include "run/GrabRunCoordinator.h"

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

class ApplyHistoryRecorder;
class QTableWidget;
class RunStatusPanel;

// Follows one page's grab runs through the coordinator's hooks: the run status panel (pass, current
// row, paused rows), a history record for every apply, desktop notices when a product is won or the
// run ends by itself, and phone notices when a product is won or the run ends. Nothing here can stop
// or slow the run beyond a database write.
class GrabRunFollower : public QObject
{
    Q_OBJECT

public:
    struct Columns
    {
        int title = 0;
        int productState = 0;
    };

    // tab: the page's tab text ("枚举抢购", "自定义抢购"), as the history names it.
    GrabRunFollower(GrabRunCoordinator* run, QTableWidget* table, Columns columns, RunStatusPanel* panel,
        const QString& tab, QObject* parent);

    ApplyHistoryRecorder* recorder() const { return m_recorder; }

    // Why a run ended, for the panel and the notice; empty for a pause.
    static QString endReasonText(GrabRunCoordinator::EndReason reason);
    // Whether the run ended without the user (pause, closing window) or its page ending it.
    static bool endedByItself(GrabRunCoordinator::EndReason reason);

private:
    void runStarted();
    void runEnded(GrabRunCoordinator::EndReason reason);
    void rowApplying(const QPersistentModelIndex& row);
    void applyResult(const QPersistentModelIndex& row, const QString& link, const QString& caption,
        const QString& stateWritten, int pass);
    QString cellText(const QPersistentModelIndex& row, int column) const;

    QTableWidget* m_table = nullptr;
    Columns m_columns;
    RunStatusPanel* m_panel = nullptr;
    QString m_tab;
    ApplyHistoryRecorder* m_recorder = nullptr;
    QString m_stateBeforeApply; // the product state of the row being applied for, before the apply
    bool m_running = false;
    QString m_runAccount;
};
