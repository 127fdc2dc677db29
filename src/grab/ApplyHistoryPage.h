#pragma once

#include "history/ApplyHistory.h"

#include <QWidget>

class ApplyHistoryChart;
class ApplyHistoryModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

// Third tab: the run history, newest first, filtered by day and by product state, a chart of the
// days shown, exported to CSV. Nothing is read before the tab is first shown; then only the rows
// scrolled to. Records written while it is shown appear without reading the rest again.
class ApplyHistoryPage : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        ColTime = 0,
        ColAccount,
        ColTab,
        ColTitle,
        ColCaption,
        ColApplyState,
        ColProductState,
        ColPass,
        ColLink,
        ColumnCount
    };

    explicit ApplyHistoryPage(QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    ApplyHistoryModel* model() const { return m_model; }
    ApplyHistoryChart* chart() const { return m_chart; }
    QComboBox* dayFilter() const { return m_dayFilter; }
    QComboBox* stateFilter() const { return m_stateFilter; }
    QPushButton* exportButton() const { return m_exportButton; }
    QLabel* summaryLabel() const { return m_summary; }
    // Whether the records have been read at all (the tab was shown).
    bool loaded() const { return m_loaded; }

    // Writes the shown records (all of them, in the shown order) to path; a message tells how it
    // went, a progress dialog with 取消 shows for longer exports. True when written; no records shown
    // writes no file and says so.
    bool exportTo(const QString& path);

    // How long the removal of old records waits after start, so it never competes with the first paint.
    static constexpr int kPruneDelayMs = 3000;

public slots:
    // Reads the filters, count, chart and first rows again (keeping the chosen filters where they
    // still exist), after the records still being written.
    void reload();
    void slotExport();

signals:
    // During an export, after each page of records.
    void exportProgress(qint64 written, qint64 total);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ApplyFilter currentFilter() const;
    void fillFilters();
    void filterChanged();
    // live: records came meanwhile (the filters may need new entries; the rows keep the user's place).
    void refreshShown(bool live);
    void recordsWritten();
    void showNothingToExport();
    void showNotice(const QString& text, const QString& color);

    ApplyHistory* m_history = nullptr;
    QComboBox* m_dayFilter = nullptr;
    QComboBox* m_stateFilter = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_summary = nullptr;
    QTableView* m_view = nullptr;
    ApplyHistoryModel* m_model = nullptr;
    ApplyHistoryChart* m_chart = nullptr;
    QTimer* m_liveTimer = nullptr;
    bool m_filling = false;
    bool m_loaded = false;
    bool m_stale = false;
    bool m_rowsStale = false;
};
