#pragma once

#include "run/DailySchedule.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QSpinBox;
class QToolButton;

// The days and limits of a daily start, and on a tab that collects its rows from the site's lists
// whether they are collected afresh before each start. Shown on a grab tab's timed-start bar and in
// the settings; the time and the "每天" box are the owner's.
class DailyScheduleEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DailyScheduleEdit(QWidget* parent = nullptr);

    // The box for a fresh collection shows only where the tab can collect.
    void setCollectionOffered(bool offered);
    // Shows the schedule's days, limits and collection; `edited` is not emitted for it.
    void showSchedule(const DailySchedule& schedule);
    // Writes what is shown into the schedule; a schedule with no day chosen keeps none.
    void applyTo(DailySchedule* schedule) const;

    QToolButton* dayButton(int dayOfWeek) const { return m_dayButtons.value(dayOfWeek - 1); }
    QSpinBox* minutesSpinBox() const { return m_minutesSpin; }
    QSpinBox* passesSpinBox() const { return m_passesSpin; }
    QCheckBox* collectCheckBox() const { return m_collectCheck; }

signals:
    void edited();

private:
    void userEdited();

    QList<QToolButton*> m_dayButtons; // Monday first
    QSpinBox* m_minutesSpin = nullptr;
    QSpinBox* m_passesSpin = nullptr;
    QCheckBox* m_collectCheck = nullptr;
    bool m_collectionOffered = false;
    bool m_showing = false; // the widgets are being set from a schedule, not by the user
};
