#pragma once

#include <QList>
#include <QString>

// The tool bar's tiles in bar order, for a main/daili value. Bar building and routing both use
// this one list, so a position always opens the dialog of the tile shown there.
namespace ToolEntries {

enum class Dialog { Explain, ZiXun, Daili, Settings, Jiang, About };

struct Entry
{
    QString caption;     // plain caption text
    QString iconPath;    // relative to the working directory
    Dialog dialog;
    QString windowTitle; // set by the tool bar after creating the dialog; empty: the dialog sets its own
};

// Only 1 marks an agent build (no agent-cooperation tile); every other value gives the full bar.
bool isAgentBuild(int daili);

QList<Entry> entries(int daili);

// The entry at a position given as decimal text; false for text that is not a position on the bar.
bool entryAt(const QList<Entry>& list, const QString& position, Entry* entry);

// "<font color='yellow'>caption</font>"
QString captionHtml(const QString& caption);

} // namespace ToolEntries
