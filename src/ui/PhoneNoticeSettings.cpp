#include "ui/PhoneNoticeSettings.h"

#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "kit/Clock.h"
#include "kit/CommonKor.h"
#include "run/PhoneNoticeSender.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kFieldWidth = 320; // room for an address with its placeholders
}

PhoneNoticeSettings::PhoneNoticeSettings(QWidget* parent)
    : QWidget(parent)
    , m_sender(new PhoneNoticeSender(this))
{
    m_urlEdit = new QLineEdit(G_NOTICE_URL, this);
    m_urlEdit->setMinimumWidth(kFieldWidth);
    m_urlEdit->setPlaceholderText(QStringLiteral("https://…/{title}?state={state}"));
    m_bodyEdit = new QLineEdit(G_NOTICE_BODY, this);
    // Long addresses show their beginning (the scheme the warning is about).
    m_urlEdit->setCursorPosition(0);
    m_bodyEdit->setCursorPosition(0);
    m_bodyEdit->setPlaceholderText(QStringLiteral("可不填；填了就用POST发送，如 {\"text\":\"{title} {state}\"}"));

    auto* hint = new QLabel(
        QStringLiteral(
            "<font color='gray'>可用：{title} 商品名称 {state} 状态 {tab} 页面 {link} 商品链接 {time} 时间</font>"),
        this);
    hint->setTextFormat(Qt::RichText);
    m_plainHttpWarning = new QLabel(
        QStringLiteral(
            "<font color='red'>网址以 http:// 开头：提醒连同网址里的密钥会以明文传送，建议改用 https://。</font>"),
        this);
    m_plainHttpWarning->setWordWrap(true);
    // Its room stays when it hides, so the test row below does not jump while the address is typed.
    QSizePolicy keepRoom = m_plainHttpWarning->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_plainHttpWarning->setSizePolicy(keepRoom);
    m_plainHttpWarning->setVisible(PhoneNoticeTemplate::isPlainHttp(G_NOTICE_URL));
    connect(m_urlEdit, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_plainHttpWarning->setVisible(PhoneNoticeTemplate::isPlainHttp(text)); });

    m_testButton = new QPushButton(QStringLiteral("发送测试提醒"), this);
    // The dialog's buttons all look alike; wide enough for its six characters.
    G_COMMON->setupOkButton(
        m_testButton, QSize(qMax(100, m_testButton->fontMetrics().horizontalAdvance(m_testButton->text()) + 24), 25));
    connect(m_testButton, &QPushButton::clicked, this, &PhoneNoticeSettings::sendTest);
    m_testResult = new QLabel(this);
    m_testResult->setWordWrap(true);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(new QLabel(QStringLiteral("手机提醒网址："), this), 0, 0);
    fields->addWidget(m_urlEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("POST内容："), this), 1, 0);
    fields->addWidget(m_bodyEdit, 1, 1);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_testButton);
    testRow->addWidget(m_testResult, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(fields);
    layout->addWidget(hint);
    layout->addWidget(m_plainHttpWarning);
    layout->addLayout(testRow);
}

QStringList PhoneNoticeSettings::save()
{
    QStringList notSaved;
    Settings& settings = Settings::instance();
    // Each template is stored on its own, so a failure here does not keep the body from being
    // tried. An empty list at the end means that both were stored. Spaces around the text, easily
    // picked up by pasting, are dropped first.
    if (!settings.set(Settings::NoticeUrl, m_urlEdit->text().trimmed()))
        notSaved << QStringLiteral("手机提醒网址");
    if (!settings.set(Settings::NoticeBody, m_bodyEdit->text().trimmed()))
        notSaved << QStringLiteral("POST内容");
    return notSaved;
}

void PhoneNoticeSettings::sendTest()
{
    PhoneNoticeFields fields;
    fields.title = QStringLiteral("Korvel测试提醒");
    fields.state = QStringLiteral("测试");
    fields.tab = QStringLiteral("功能设置");
    // No product behind a test: an empty link rather than the list address with its placeholder.
    fields.link = QString();
    fields.time = PhoneNoticeTemplate::timeText(Clock::now());
    // The return value only tells whether a request was started; how it went is known in the
    // callback. A false return is shown to the user as a missing address, and the button then
    // stays enabled.
    const bool going = m_sender->send(
        m_urlEdit->text(), m_bodyEdit->text(), fields, [this](const PhoneNoticeSender::Outcome& outcome) {
            // Done before the outcome is looked at, so success and failure both give the button
            // back.
            m_testButton->setEnabled(true);
            if (outcome.sent)
                showResult(QStringLiteral("测试提醒已发送（网站回答 %1）。").arg(outcome.httpStatus), true);
            else
                showResult(QStringLiteral("测试提醒没有送到：%1").arg(outcome.failure), false);
        });
    if (!going) {
        showResult(QStringLiteral("请先填写手机提醒网址。"), false);
        return;
    }
    // These two lines count on the callback coming after send() has returned. If it ran inside the
    // call, they would follow it and leave the button disabled under the "正在发送…" text. While the
    // button is disabled, a second test cannot be started from it.
    m_testButton->setEnabled(false);
    showResult(QStringLiteral("正在发送…"), true);
}

// Progress counts as good too, so "正在发送…" is green and only failures are red.
void PhoneNoticeSettings::showResult(const QString& text, bool good)
{
    m_testResult->setText(text);
    m_testResult->setStyleSheet(good ? QStringLiteral("color: rgb(0,128,0);") : QStringLiteral("color: red;"));
}
