#pragma once

#include <QWidget>

class PhoneNoticeSender;
class QLabel;
class QLineEdit;
class QPushButton;

// The phone notice part of the settings: the address template "手机提醒网址", an optional body
// template (sent by POST when given), a test button that sends one notice with what is typed and
// says how it went, and a warning while the address is plain http. Nothing is stored before save().
class PhoneNoticeSettings : public QWidget
{
    Q_OBJECT

public:
    explicit PhoneNoticeSettings(QWidget* parent = nullptr);

    // Stores both templates protected (main/noticeurl, main/noticebody) and sets their G_ values.
    // The names of the settings that could not be protected (their stored values stay as they were).
    QStringList save();

    QLineEdit* urlEdit() const { return m_urlEdit; }
    QLineEdit* bodyEdit() const { return m_bodyEdit; }
    QPushButton* testButton() const { return m_testButton; }
    QLabel* testResult() const { return m_testResult; }
    QLabel* plainHttpWarning() const { return m_plainHttpWarning; }
    PhoneNoticeSender* sender() const { return m_sender; }

private:
    void sendTest();
    void showResult(const QString& text, bool good);

    QLineEdit* m_urlEdit = nullptr;
    QLineEdit* m_bodyEdit = nullptr;
    QPushButton* m_testButton = nullptr;
    QLabel* m_testResult = nullptr;
    QLabel* m_plainHttpWarning = nullptr;
    PhoneNoticeSender* m_sender = nullptr;
};
