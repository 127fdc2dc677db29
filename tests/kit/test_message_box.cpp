#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

// The kit's real modal box and button helpers (test mode off).
class TestMessageBox : public QObject
{
    Q_OBJECT

private:
    CommonKor m_kit;

    struct Seen
    {
        QString title;
        QString styleSheet;
        QStringList buttons;
        bool richText = false;
        bool modal = false;
    };

    // Inspects the box once it is up, then closes it the way given.
    static void inspectThenClose(Seen* seen, bool byCloseCommand)
    {
        QTimer::singleShot(100, [seen, byCloseCommand] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen->title = box->windowTitle();
            seen->styleSheet = box->styleSheet();
            for (QAbstractButton* button : box->buttons())
                seen->buttons << button->text();
            seen->richText = Qt::mightBeRichText(box->text());
            seen->modal = box->isModal();
            if (byCloseCommand)
                box->close();
            else
                box->buttons().first()->click();
        });
    }

private slots:
    void boxHasOneOkButtonAndWhiteBackground_data()
    {
        QTest::addColumn<bool>("byCloseCommand");
        QTest::newRow("ok button") << false;
        QTest::newRow("close command") << true;
    }

    void boxHasOneOkButtonAndWhiteBackground()
    {
        QFETCH(bool, byCloseCommand);
        MessageBoxes::setTestMode(false);
        Seen seen;
        inspectThenClose(&seen, byCloseCommand);
        m_kit.showMessageBox(QStringLiteral("提示"), QStringLiteral("<font color='red' size=5><B>你好</B></font>"), nullptr);
        QCOMPARE(seen.title, QStringLiteral("提示"));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});
        QCOMPARE(seen.styleSheet, QStringLiteral("background-color:white"));
        QVERIFY(seen.richText);
        QVERIFY(seen.modal);
    }

    void testModeRecordsAndAnswers()
    {
        MessageBoxes::setTestMode(true);
        MessageBoxes::clearShown();
        MessageBoxes::queueQuestionAnswer(false);
        m_kit.showMessageBox(QStringLiteral("提示"), QStringLiteral("a"), nullptr);
        QVERIFY(!MessageBoxes::question(QStringLiteral("提示"), QStringLiteral("b"), nullptr));
        QVERIFY(MessageBoxes::question(QStringLiteral("提示"), QStringLiteral("c"), nullptr));
        const QList<MessageBoxes::Request> shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(1).kind, MessageBoxes::Kind::Question);
        QCOMPARE(shown.at(2).text, QStringLiteral("c"));
        MessageBoxes::setTestMode(false);
    }

    void okButtonKeepsItsSizeWhateverTheText()
    {
        QPushButton button(QStringLiteral("一个非常非常非常长的按钮文字"));
        m_kit.setupOkButton(&button, QSize(75, 25));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.size(), QSize(75, 25));
        QCOMPARE(button.objectName(), QStringLiteral("okButton"));
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }

    void backgroundColourSetsWindowRole()
    {
        QWidget widget;
        m_kit.setBackgroundColor(&widget, 73, 165, 236);
        QCOMPARE(widget.palette().color(QPalette::Window), QColor(73, 165, 236));
    }

    void folderAccessGrantsNothing()
    {
        QVERIFY(!m_kit.openAppFolderAccess());
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
