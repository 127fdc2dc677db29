#include "ui/CSoftSetDlg.h"

#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "kit/CommonKor.h"
#include "kit/Platform.h"
#include "ui/DailyScheduleSettings.h"
#include "ui/PhoneNoticeSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kMaxWaitSec = 30;
// For about a second after showing, the window manager may still place the dialog and tell its frame.
constexpr int kPlacingChecks = 10;
constexpr int kPlacingCheckMs = 100;
} // namespace

CSoftSetDlg::CSoftSetDlg(QWidget* parent)
    : QDialog(parent)
{
    G_COMMON->setBackgroundColor(this, 255, 255, 255);
    setWindowIcon(QIcon(QStringLiteral("icon/title/set.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("功能设置"));
    setStyleSheet(QStringLiteral("QGroupBox{color: rgb(0,128,0);font-weight:bold; }"));

    auto* mainLayout = new QVBoxLayout;
    QFont boldFont;
    boldFont.setBold(true);

    auto* intervalGroup = new QGroupBox(QStringLiteral("申请间隔秒数"), this);
    intervalGroup->setFont(boldFont);
    m_intervalBox = new QComboBox(intervalGroup);
    for (int i = 0; i <= kMaxWaitSec; ++i)
        m_intervalBox->addItem(QString::number(i));
    // A value outside 0..30 matches no item and leaves "0" current.
    const int waitIndex = m_intervalBox->findText(QString::number(G_WAIT_SEC));
    m_intervalBox->setCurrentIndex(waitIndex < 0 ? 0 : waitIndex);
    auto* intervalLayout = new QHBoxLayout;
    intervalLayout->addWidget(new QLabel(QStringLiteral("间隔秒数："), intervalGroup));
    intervalLayout->addWidget(m_intervalBox);
    m_parallelBox = new QSpinBox(intervalGroup);
    m_parallelBox->setRange(1, ConfigDefaults::kMaxParallelApplies);
    m_parallelBox->setValue(G_PARALLEL_APPLIES);
    m_parallelBox->setToolTip(QStringLiteral("每个商品在自己的页面里申请；1 为逐个申请"));
    intervalLayout->addWidget(new QLabel(QStringLiteral("同时申请商品数："), intervalGroup));
    intervalLayout->addWidget(m_parallelBox);
    intervalGroup->setLayout(intervalLayout);

    auto* loginGroup = new QGroupBox(QStringLiteral("保存Tarvona登录设置"), this);
    m_accountEdit = new QLineEdit(G_LOGIN_USER, loginGroup);
    m_passwordEdit = new QLineEdit(G_LOGIN_PASSWD, loginGroup);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_saveCheck = new QCheckBox(QStringLiteral("保存信息"), loginGroup);
    m_saveCheck->setChecked(G_AUTO_LOGIN == 1);
    m_showCheck = new QCheckBox(QStringLiteral("显示申请画面"), loginGroup);
    m_showCheck->setChecked(G_SHOW_SHENQING == 1);

    auto* userRow = new QHBoxLayout;
    userRow->addWidget(new QLabel(QStringLiteral("用户名："), loginGroup));
    userRow->addWidget(m_accountEdit);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(new QLabel(QStringLiteral("密码："), loginGroup));
    passwordRow->addWidget(m_passwordEdit);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(m_saveCheck);
    checkRow->addWidget(m_showCheck);
    auto* loginLayout = new QVBoxLayout;
    loginLayout->addLayout(userRow);
    loginLayout->addLayout(passwordRow);
    loginLayout->addLayout(checkRow);
    loginGroup->setLayout(loginLayout);

    // Notices and run history (keys main/notify and main/historydays).
    auto* noticeGroup = new QGroupBox(QStringLiteral("提醒与申请记录"), this);
    m_notifyCheck = new QCheckBox(QStringLiteral("抢到商品或抢购停止时桌面提醒"), noticeGroup);
    m_notifyCheck->setChecked(G_NOTIFY != 0);
    m_trayCheck = new QCheckBox(QStringLiteral("最小化到托盘"), noticeGroup);
    m_trayCheck->setChecked(G_MIN_TO_TRAY != 0);
    m_trayCheck->setToolTip(QStringLiteral("抢购时最小化窗口，窗口藏到托盘图标里，抢购照常进行"));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayCheck->setEnabled(false);
        m_trayCheck->setToolTip(QStringLiteral("桌面没有托盘，最小化的窗口留在任务栏"));
    }
    // The box shows the system's entry as it is now, whoever wrote or removed it.
    m_startsWithSession = Settings::startsWithSession();
    m_sessionStartCheck = new QCheckBox(QStringLiteral("开机自动启动"), noticeGroup);
    m_sessionStartCheck->setChecked(m_startsWithSession);
    m_sessionStartCheck->setToolTip(QStringLiteral("登录桌面时启动本软件，窗口藏在托盘里，定时抢购照常进行"));
    m_historyDaysBox = new QSpinBox(noticeGroup);
    m_historyDaysBox->setRange(1, 3650);
    m_historyDaysBox->setValue(qBound(1, G_HISTORY_DAYS, 3650));
    auto* noticeLayout = new QVBoxLayout;
    noticeLayout->addWidget(m_notifyCheck);
    noticeLayout->addWidget(m_trayCheck);
    noticeLayout->addWidget(m_sessionStartCheck);
    m_phoneNotice = new PhoneNoticeSettings(noticeGroup);
    noticeLayout->addWidget(m_phoneNotice);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(new QLabel(QStringLiteral("申请记录保留天数："), noticeGroup));
    daysRow->addWidget(m_historyDaysBox);
    noticeLayout->addLayout(daysRow);
    noticeGroup->setLayout(noticeLayout);

    m_schedules = new DailyScheduleSettings(this);
    m_schedules->setFont(boldFont);

    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    connect(m_okButton, &QPushButton::clicked, this, &CSoftSetDlg::slotSureClick);
    G_COMMON->setupOkButton(m_okButton, QSize(75, 25));
    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->addStretch();
    buttonLayout->addWidget(m_okButton);
    buttonLayout->addStretch();

    auto* noteLabel = new QLabel(QStringLiteral("<font color='red'><B>注意:配置生效请按确定按钮。</B></font>"), this);

    mainLayout->addWidget(noteLabel, 0, Qt::AlignHCenter);
    mainLayout->addWidget(intervalGroup);
    mainLayout->addWidget(loginGroup);
    mainLayout->addWidget(noticeGroup);
    mainLayout->addWidget(m_schedules);
    mainLayout->addLayout(buttonLayout);
    setLayout(mainLayout);
}

// Nothing to free by hand: the widgets are children of the dialog or its groups, and Qt deletes
// them with it.
CSoftSetDlg::~CSoftSetDlg() = default;

void CSoftSetDlg::slotSureClick()
{
    // Checked before anything is written: the dialog stays open to mend it.
    const QString scheduleProblem = m_schedules->problem();
    if (!scheduleProblem.isEmpty()) {
        G_COMMON->showMessageBox(QStringLiteral("提示"),
            QStringLiteral("<font color='red' size=4><B>%1</B></font>").arg(scheduleProblem.toHtmlEscaped()), this);
        return;
    }
    Settings& settings = Settings::instance();
    settings.set(Settings::AutoLogin, m_saveCheck->isChecked() ? 1 : 0);
    settings.set(Settings::ShowShenqing, m_showCheck->isChecked() ? 1 : 0);

    // Saved whether or not the save box is ticked; the box only decides whether the login panel fills them in.
    settings.set(Settings::LoginUser, m_accountEdit->text().trimmed());
    QStringList notSaved;
    if (!settings.set(Settings::LoginPasswd, m_passwordEdit->text().trimmed()))
        notSaved << QStringLiteral("密码");
    notSaved << m_phoneNotice->save();
    if (!notSaved.isEmpty())
        G_COMMON->showMessageBox(
            QStringLiteral("提示"), Settings::secretNotSavedText(notSaved.join(QStringLiteral("、"))), this);

    settings.set(Settings::WaitSec, m_intervalBox->currentText().toInt());
    settings.set(Settings::ParallelApplies, m_parallelBox->value());
    settings.set(Settings::Notify, m_notifyCheck->isChecked() ? 1 : 0);
    settings.set(Settings::MinToTray, m_trayCheck->isChecked() ? 1 : 0);
    settings.set(Settings::HistoryDays, m_historyDaysBox->value());
    m_schedules->save();
    // Only a change is written: an entry the user edited by hand stays as it is.
    const bool startWithSession = m_sessionStartCheck->isChecked();
    if (startWithSession != m_startsWithSession && !Settings::setStartsWithSession(startWithSession))
        G_COMMON->showMessageBox(QStringLiteral("提示"),
            QStringLiteral("<font color='red' size=4><B>开机自动启动未能%1。<br>请检查：%2</B></font>")
                .arg(startWithSession ? QStringLiteral("设置") : QStringLiteral("取消"),
                    Platform::sessionStartEntry().toHtmlEscaped()),
            this);
    close();
}

void CSoftSetDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_placingChecks = kPlacingChecks;
    keepWholeOnScreen();
}

void CSoftSetDlg::keepWholeOnScreen()
{
    const QScreen* shownOn = screen();
    if (!shownOn || !isVisible())
        return;
    const QRect room = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint place = frame.topLeft();
    place.setX(qBound(room.left(), place.x(), qMax(room.left(), room.right() + 1 - frame.width())));
    place.setY(qBound(room.top(), place.y(), qMax(room.top(), room.bottom() + 1 - frame.height())));
    if (place != frame.topLeft())
        move(place);
    if (m_placingChecks-- > 0)
        QTimer::singleShot(kPlacingCheckMs, this, &CSoftSetDlg::keepWholeOnScreen);
}
