/*
 * Sets the Chinese locale and installs Qt's translations once, then checks texts that Qt itself
 * produces: standard button captions, formatted dates and the file dialog. The buttons and the
 * dialog are real widgets whose texts are read back, while the dates come straight from the
 * default locale. The tests after initTestCase rely on that global state and do not set it again.
 */
#include "app/QtTranslations.h"
#include "kit/AppPaths.h"
#include "kit/FileDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// Qt's own dialogs speak Chinese, dates included, once the program has set its locale and loaded
// Qt's translations the way its start does.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other tests, and a failure here skips them all, so a
    // missing catalogue is reported once with its reason.
    void initTestCase()
    {
        // The program folder is set to an empty one, so nothing lying there can supply the
        // catalogue.
        QTemporaryDir empty;
        AppPaths::setAppFolderForTests(empty.path());
        setChineseLocale();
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
        // The caption may carry a shortcut mark such as "(&Y)" after the Chinese word, so the test
        // looks for the word inside the text. The comparison with the English caption catches a
        // button left untranslated.
        const QString text = box.button(QMessageBox::StandardButton(button))->text();
        QVERIFY2(text != english && text.contains(chinese), qPrintable(text));
    }

    void datesAreChinese_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("long") << int(QLocale::LongFormat) << "2024年3月5日星期二";
        QTest::newRow("short") << int(QLocale::ShortFormat) << "2024/3/5";
    }

    void datesAreChinese()
    {
        QFETCH(int, format);
        QFETCH(QString, expected);
        // QLocale() without arguments is the default locale, so this shows that the program's
        // locale was set for the whole process. 5 March 2024 was a Tuesday, "星期二".
        QCOMPARE(QLocale().toString(QDate(2024, 3, 5), QLocale::FormatType(format)), expected);
    }

    // The export's save dialog: Chinese labels, the folder type, sizes and dates in the program's
    // language, not the desktop's (the tests run under the C locale).
    void fileDialogIsChinese()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("旧记录")));
        const QDateTime modified(QDate(2024, 3, 5), QTime(14, 30));
        {
            QFile file(dir.filePath(QStringLiteral("申请记录-20240305.csv")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Five characters and the two of the line end make 7 bytes, the size expected in the
            // dialog below.
            QCOMPARE(file.write("a,b,c\r\n"), 7);
            // The buffered bytes have to reach the file before its time is set; writing them later
            // would replace the chosen time with the current one.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        FileDialog dialog(nullptr, QStringLiteral("导出申请记录"), dir.filePath(QStringLiteral("申请记录.csv")),
            QStringLiteral("CSV 文件 (*.csv)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Returns at once, unlike exec, so the test can look into the dialog while it is shown.
        dialog.open();
        // The file list is a child widget only when Qt draws the dialog itself; a native desktop
        // dialog would have none to find.
        auto* view = dialog.findChild<QTreeView*>();
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        // Qt reads the folder in the background, so the row count is tried again until the
        // subfolder and the file have both appeared.
        QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);

        QStringList headers;
        for (int column = 0; column < 4; ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"名称", "大小", "类型", "修改日期"}));
        // Keyed by file name, so the checks do not depend on the order in which the view sorts
        // folders and files.
        QHash<QString, QStringList> rows;
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column)
                cells << model->index(row, column, view->rootIndex()).data().toString();
            rows.insert(cells.first(), cells);
        }
        // A missing key or column gives an empty string through value, so the comparison fails
        // instead of reading out of range.
        QCOMPARE(rows.value(QStringLiteral("旧记录")).value(2), QStringLiteral("文件夹"));
        const QStringList file = rows.value(QStringLiteral("申请记录-20240305.csv"));
        QCOMPARE(file.value(1), QStringLiteral("7 字节"));
        QCOMPARE(file.value(3), QStringLiteral("2024/3/5 14:30"));

        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("申请记录.csv"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        // Either button may stand for accepting the dialog, so the check takes whichever is
        // present.
        QVERIFY(buttons->button(QDialogButtonBox::Save) || buttons->button(QDialogButtonBox::Ok));
        QStringList captions;
        for (QAbstractButton* button : buttons->buttons())
            captions << button->text();
        // Matches the start of a caption only, which leaves room for a shortcut mark behind it.
        // Exactly two matches are required among the buttons.
        QCOMPARE(captions.filter(QRegularExpression(QStringLiteral("^(保存|取消)"))).size(), 2);
        dialog.reject();
    }
};

// Widgets need a QApplication, so this test has the full main function, unlike one without
// windows.
QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
