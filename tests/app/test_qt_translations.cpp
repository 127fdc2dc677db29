#include "app/QtTranslations.h"
#include "kit/AppPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

// Qt's own dialog buttons speak Chinese once the program has loaded Qt's translations.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QTemporaryDir empty;
        AppPaths::setAppFolderForTests(empty.path());
        QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
            "Qt's zh_CN catalogue is missing (install-deps installs qt6-translations-l10n)");
    }

    void standardButtonsAreChinese_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("yes") << int(QMessageBox::Yes) << "&Yes"
                             << "是";
        QTest::newRow("no") << int(QMessageBox::No) << "&No"
                            << "否";
        QTest::newRow("ok") << int(QMessageBox::Ok) << "OK"
                            << "确定";
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "Cancel"
                                << "取消";
    }

    void standardButtonsAreChinese()
    {
        QFETCH(int, button);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否确定清空所有采集数据？"),
            QMessageBox::StandardButtons(button));
        const QString text = box.button(QMessageBox::StandardButton(button))->text();
        QVERIFY2(text != english && text.contains(chinese), qPrintable(text));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
