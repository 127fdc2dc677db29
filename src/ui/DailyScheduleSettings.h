#pragma once

#include "config/Settings.h"

#include <QGroupBox>
#include <QList>

class DailyScheduleEdit;
class QCheckBox;
class QLineEdit;

// The daily starts of both grab tabs in the settings: each tab's "每天" box, its time, days and
// limits, as kept under the tab's key. A tab's bar follows a change of its key at once; nothing is
// written before save().
class DailyScheduleSettings : public QGroupBox
{
    Q_OBJECT

public:
    enum Tab { EnumTab, ZiTab };

    explicit DailyScheduleSettings(QWidget* parent = nullptr);

    // Why what is shown cannot be saved (a daily start on with a time that cannot be read); empty
    // when it can.
    QString problem() const;
    // Writes each tab's schedule that changed; one left as it was is not written again.
    void save() const;

    QCheckBox* dailyCheckBox(Tab tab) const { return m_rows.at(tab).daily; }
    QLineEdit* timeEdit(Tab tab) const { return m_rows.at(tab).time; }
    DailyScheduleEdit* scheduleEdit(Tab tab) const { return m_rows.at(tab).edit; }

private:
    struct Row
    {
        Settings::Key key;
        QString tabText;
        QCheckBox* daily = nullptr;
        QLineEdit* time = nullptr;
        DailyScheduleEdit* edit = nullptr;
    };
    void addRow(Settings::Key key, const QString& tabText, bool offersCollection);

    QList<Row> m_rows; // in the order of Tab
};
