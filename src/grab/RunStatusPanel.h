#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTableWidget;
class RunRowDelegate;

// What a grab page shows of its run: "第N轮" with the number of rows of the pass, the row being
// worked on in a light colour, and "已暂停" in place of running states once a pause has ended the run. It changes
// no cell besides those state texts, so the page's own cell handlers see nothing new.
class RunStatusPanel : public QWidget
{
    Q_OBJECT

public:
    // rowWord: how a pass's rows are counted, e.g. "勾选 %1 个商品".
    RunStatusPanel(QTableWidget* table, int applyStateColumn, int productStateColumn, const QString& rowWord,
        QWidget* parent = nullptr);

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
    // A message that must not stop the run (shown until the next run starts).
    void showNotice(const QString& text);

private:
    void setHighlight(const QPersistentModelIndex& row);

    QTableWidget* m_table = nullptr;
    int m_applyColumn = 0;
    int m_productColumn = 0;
    QString m_rowWord;
    int m_pass = 0;
    QLabel* m_progress = nullptr;
    QLabel* m_notice = nullptr;
    RunRowDelegate* m_delegate = nullptr;
};
