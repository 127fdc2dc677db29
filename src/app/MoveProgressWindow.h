#pragma once

#include <QProgressDialog>

// Shown at start-up while records of older versions move into the history file: with a year of
// them that takes seconds, before the main window exists. Each step lets the event loop run, so
// the window paints, moves and stays answering; it cannot be closed, the move cannot be stopped.
class MoveProgressWindow : public QProgressDialog
{
    Q_OBJECT

public:
    explicit MoveProgressWindow(QWidget* parent = nullptr);

    void showMoved(qint64 done, qint64 total);

protected:
    void closeEvent(QCloseEvent* event) override;
};
