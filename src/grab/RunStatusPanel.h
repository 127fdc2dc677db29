#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class ProductRowModel;
class QLabel;
class QTableView;
class RunRowDelegate;

// What a grab page shows of its run: "第N轮" with the number of rows of the pass, the row being
// worked on in a light colour, and "已暂停" in place of running states once a pause has ended the run. It changes
// nothing in the rows besides those state texts.
class RunStatusPanel : public QWidget
{
    Q_OBJECT

public:
    // rowWord: how a pass's rows are counted, e.g. "勾选 %1 个商品".
    RunStatusPanel(QTableView* table, ProductRowModel* model, const QString& rowWord, QWidget* parent = nullptr);

    // An application state that says a run is working on the row ("正在抢购(第2次)" and the like).
    static bool isRunningState(const QString& applyState);
    static QString pausedText();

    QLabel* progressLabel() const { return m_progress; }
    QLabel* noticeLabel() const { return m_notice; }
    int highlightedRow() const;

public slots:
    void runStarted();
    void passStarted(int pass, int rowCount);
    void rowApplying(const QPersistentModelIndex& row);
    // paused: the user's pause ended the run; reason: the line that says why it ended otherwise
    // (empty: a plain stop).
    void runEnded(bool paused, const QString& reason = QString());
    // The run waits for the site: the line says why and when it asks again, until siteBack().
    void siteWaiting(const QString& text);
    void siteBack();
    // A message that must not stop the run (shown until the next run starts).
    void showNotice(const QString& text);

private:
    void setHighlight(const QPersistentModelIndex& row);

    QTableView* m_table = nullptr;
    ProductRowModel* m_model = nullptr;
    QString m_rowWord;
    int m_pass = 0;
    int m_rowCount = 0;
    // A row of the latest pass was applied for: a pass ended before its first apply (by a limit or
    // a pause) is not counted as run.
    bool m_passApplied = false;
    QLabel* m_progress = nullptr;
    QLabel* m_notice = nullptr;
    RunRowDelegate* m_delegate = nullptr;
};
