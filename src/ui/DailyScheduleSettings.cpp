#include "ui/DailyScheduleSettings.h"

#include "grab/DailyScheduleEdit.h"
#include "run/DailySchedule.h"
#include "run/TimedStart.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

DailySchedule stored(Settings::Key key)
{
    return DailySchedule::fromText(Settings::instance().get(key).toString());
}

} // namespace

DailyScheduleSettings::DailyScheduleSettings(QWidget* parent)
    : QGroupBox(QStringLiteral("每日定时抢购（网站时间）"), parent)
{
    setLayout(new QGridLayout);
    addRow(Settings::EnumSchedule, QStringLiteral("枚举抢购"), true);
    addRow(Settings::ZiSchedule, QStringLiteral("自定义抢购"), false);
}

void DailyScheduleSettings::addRow(Settings::Key key, const QString& tabText, bool offersCollection)
{
    Row row {key, tabText};
    const DailySchedule schedule = stored(key);
    row.daily = new QCheckBox(QStringLiteral("%1 每天").arg(tabText), this);
    row.daily->setChecked(schedule.enabled);
    row.time = new QLineEdit(this);
    row.time->setPlaceholderText(QStringLiteral("时:分:秒"));
    row.time->setMaxLength(12);
    row.time->setFixedWidth(70);
    if (schedule.time.isValid())
        row.time->setText(schedule.time.toString(QStringLiteral("HH:mm:ss")));
    row.edit = new DailyScheduleEdit(this);
    row.edit->setCollectionOffered(offersCollection);
    row.edit->showSchedule(schedule);
    row.edit->setEnabled(schedule.enabled);
    connect(row.daily, &QCheckBox::toggled, row.edit, &QWidget::setEnabled);

    auto* grid = static_cast<QGridLayout*>(layout());
    const int line = grid->rowCount();
    grid->addWidget(row.daily, line, 0);
    grid->addWidget(row.time, line, 1);
    grid->addWidget(row.edit, line, 2);
    grid->setColumnStretch(2, 1);
    m_rows.append(row);
}

QString DailyScheduleSettings::problem() const
{
    for (const Row& row : m_rows) {
        if (!row.daily->isChecked())
            continue;
        const TimedStart::ParsedTime parsed = TimedStart::parseTime(row.time->text());
        if (!parsed.ok)
            return QStringLiteral("%1的每日定时时间不对：%2").arg(row.tabText, parsed.error);
    }
    return QString();
}

void DailyScheduleSettings::save() const
{
    for (const Row& row : m_rows) {
        const DailySchedule before = stored(row.key);
        DailySchedule schedule = before;
        schedule.enabled = row.daily->isChecked();
        const TimedStart::ParsedTime parsed = TimedStart::parseTime(row.time->text());
        if (parsed.ok)
            schedule.time = parsed.time;
        row.edit->applyTo(&schedule);
        // Switched on with no day chosen: every day, as on the tab.
        if (schedule.enabled && schedule.days == 0)
            schedule.days = DailySchedule::kEveryDay;
        if (schedule != before)
            Settings::instance().set(row.key, schedule.toText());
    }
}
