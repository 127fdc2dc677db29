/*
 * Builds a compact editor of day buttons, two limit boxes and a collection box, and carries a
 * DailySchedule into and out of them. Changes to these widgets come together in userEdited(),
 * which passes them on as the one signal `edited`. showSchedule() raises a flag that mutes this
 * signal while it fills the widgets, so an owner can store on `edited` without storing what it has
 * just loaded. applyTo() reads the widgets back into a schedule and leaves its other fields alone.
 */
#include "grab/DailyScheduleEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// `none`: what 0 shows. The suffix does not show beside it, so it names the unit itself.
QSpinBox* limitSpinBox(const QString& suffix, const QString& none, int maximum, const QString& tip, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(0, maximum);
    spin->setSuffix(suffix);
    // Qt shows this text in place of number and suffix at the minimum value, so the range has to
    // start at 0.
    spin->setSpecialValueText(none);
    spin->setToolTip(tip);
    spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return spin;
}

} // namespace

DailyScheduleEdit::DailyScheduleEdit(QWidget* parent)
    : QWidget(parent)
{
    auto* days = new QHBoxLayout;
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(1);
    const QStringList dayNames = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    for (const QString& name : dayNames) {
        auto* button = new QToolButton(this);
        button->setText(name);
        button->setCheckable(true);
        button->setToolTip(QStringLiteral("星期%1").arg(name == QStringLiteral("日") ? QStringLiteral("天") : name));
        button->setFixedSize(20, 20);
        days->addWidget(button);
        // Monday lands at index 0; showSchedule() and applyTo() count on this order when they turn
        // day 1 to 7 into an index.
        m_dayButtons.append(button);
        connect(button, &QToolButton::toggled, this, &DailyScheduleEdit::userEdited);
    }
    days->addStretch(1);
    // The program's style sheet draws checked and unchecked tool buttons alike: the chosen days stand out.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid rgb(160,160,160); background: white; color: black; }"
        "QToolButton:checked { border: 1px solid rgb(30,100,200); background: rgb(52,122,214); color: white; }"));
    m_minutesSpin = limitSpinBox(QStringLiteral(" 分钟"), QStringLiteral("不限时长"), 24 * 60,
        QStringLiteral("每次定时抢购最多运行多少分钟"), this);
    m_passesSpin = limitSpinBox(
        QStringLiteral(" 轮"), QStringLiteral("不限轮数"), 9999, QStringLiteral("每次定时抢购最多运行多少轮"), this);
    m_collectCheck = new QCheckBox(QStringLiteral("开始前重新采集"), this);
    m_collectCheck->setToolTip(QStringLiteral(
        "开始前几分钟按页面上的采集设置重新采集商品，换掉表中原有商品并全部勾选；采集不到时仍按原有商品抢购"));
    // Hidden explicitly, so that showing the editor does not bring it up with the rest.
    m_collectCheck->hide();
    auto* limits = new QHBoxLayout;
    limits->setContentsMargins(0, 0, 0, 0);
    limits->setSpacing(2);
    limits->addWidget(new QLabel(QStringLiteral("停止："), this));
    limits->addWidget(m_minutesSpin);
    limits->addWidget(m_passesSpin);
    limits->addWidget(m_collectCheck);
    limits->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(days);
    layout->addLayout(limits);

    connect(m_minutesSpin, &QSpinBox::valueChanged, this, &DailyScheduleEdit::userEdited);
    connect(m_passesSpin, &QSpinBox::valueChanged, this, &DailyScheduleEdit::userEdited);
    connect(m_collectCheck, &QCheckBox::toggled, this, &DailyScheduleEdit::userEdited);
}

void DailyScheduleEdit::setCollectionOffered(bool offered)
{
    m_collectionOffered = offered;
    m_collectCheck->setVisible(offered);
}

void DailyScheduleEdit::showSchedule(const DailySchedule& schedule)
{
    // setChecked() and setValue() send their change signals at once, so the flag has to cover all
    // the calls below.
    m_showing = true;
    for (int day = 1; day <= 7; ++day)
        m_dayButtons.at(day - 1)->setChecked(schedule.appliesOn(day));
    // The spin box clamps to its range: 2000 stored minutes show as 1440, and applyTo() then
    // writes 1440.
    m_minutesSpin->setValue(schedule.stopAfterMinutes);
    m_passesSpin->setValue(schedule.stopAfterPasses);
    m_collectCheck->setChecked(schedule.collectFirst);
    m_showing = false;
}

void DailyScheduleEdit::applyTo(DailySchedule* schedule) const
{
    // Cleared first, so days no longer chosen drop out. Monday is bit 0 and Sunday bit 6: Monday
    // with Wednesday gives 1 + 4 = 5.
    schedule->days = 0;
    for (int day = 1; day <= 7; ++day) {
        if (m_dayButtons.at(day - 1)->isChecked())
            schedule->days |= 1 << (day - 1);
    }
    schedule->stopAfterMinutes = m_minutesSpin->value();
    schedule->stopAfterPasses = m_passesSpin->value();
    // Where the tab cannot collect, what the stored schedule says stays.
    if (m_collectionOffered)
        schedule->collectFirst = m_collectCheck->isChecked();
}

void DailyScheduleEdit::userEdited()
{
    if (!m_showing)
        emit edited();
}
