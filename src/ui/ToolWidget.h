#pragma once

#include "ui/ToolEntries.h"

#include <QList>
#include <QWidget>

class QDialog;
class QLabel;
class CToolButton;

// The tool bar of information and settings tiles, with the contact label and chat icon.
class ToolWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolWidget(QWidget* parent = nullptr);

    QList<CToolButton*> tiles() const { return m_buttons; }
    QLabel* contactLabel() const { return m_contactLabel; }
    QLabel* chatLabel() const { return m_chatLabel; }

public slots:
    // Opens a new dialog of the tile at this position (decimal text); other text does nothing.
    void slotTurnPage(const QString& position);
    // Opens the chat address in the system browser; the clicked link itself is not used.
    void slotQQLinkClick(const QString& link);

private:
    QDialog* createDialog(ToolEntries::Dialog dialog);

    QList<ToolEntries::Entry> m_entries;
    QList<CToolButton*> m_buttons;
    QLabel* m_contactLabel = nullptr;
    QLabel* m_chatLabel = nullptr;
};
