#pragma once

#include "history/ApplyHistory.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Third tab: the run history, newest first, filtered by day and by product state, exported to CSV.
// Built at start-up, when it also removes the records older than the configured number of days.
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

    QTableWidget* table() const { return m_table; }
    QComboBox* dayFilter() const { return m_dayFilter; }
    QComboBox* stateFilter() const { return m_stateFilter; }
    QPushButton* exportButton() const { return m_exportButton; }
    QLabel* summaryLabel() const { return m_summary; }
    // The rows shown, in the order shown.
    const QList<ApplyRecord>& shownRecords() const { return m_shown; }

    // Writes the shown rows to path; a message tells how it went. True when written.
    bool exportTo(const QString& path);

public slots:
    // Reads the records again (keeping the chosen filters where they still exist).
    void reload();
    void slotExport();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillFilters();
    void fillTable();
    void showNotice(const QString& text, const QString& color);

    QComboBox* m_dayFilter = nullptr;
    QComboBox* m_stateFilter = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_table = nullptr;
    QList<ApplyRecord> m_shown;
    bool m_filling = false;
};
