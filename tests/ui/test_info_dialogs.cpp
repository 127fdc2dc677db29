#include "kit/ExternalLinks.h"
#include "ui/AboutUsDialog.h"
#include "ui/CDailiDlg.h"
#include "ui/CSoftExplainDlg.h"
#include "ui/CSoftZiXunDlg.h"
#include "ui/UiTestEnv.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

class TestInfoDialogs : public QObject
{
    Q_OBJECT

private:
    // Holds the folder the dialogs read from and the list of opened addresses; a new one for each
    // data row keeps that list empty at the start.
    std::unique_ptr<UiTestEnv> m_env;

    // A dialog of the given kind; the two HTML dialogs also report their browser.
    QDialog* makeDialog(const QString& kind, QTextBrowser** browser)
    {
        *browser = nullptr;
        // QDialog has no browser() method, so the pointer has to be fetched while the concrete
        // type is known. The dialog has no parent and belongs to the caller.
        if (kind == QLatin1String("explain")) {
            auto* dialog = new CSoftExplainDlg;
            *browser = dialog->browser();
            return dialog;
        }
        // Any kind other than "explain" ends up here, so a mistyped row would test this dialog
        // without notice.
        auto* dialog = new CDailiDlg;
        *browser = dialog->browser();
        return dialog;
    }

private slots:
    void init() { m_env = std::make_unique<UiTestEnv>(); }
    void cleanup() { m_env.reset(); }

    void onlyWebAddressesAreOpenable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("http") << QStringLiteral("http://www.korvel.cn/help") << true;
        QTest::newRow("https, upper-case scheme") << QStringLiteral("HTTPS://www.korvel.cn/") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@qq.com") << false;
        QTest::newRow("relative") << QStringLiteral("help.html") << false;
        QTest::newRow("fragment") << QStringLiteral("#top") << false;
        QTest::newRow("http without host") << QStringLiteral("http:///x") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void onlyWebAddressesAreOpenable()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(ExternalLinks::isWebAddress(QUrl(url)), openable);
        // open has to apply the same rule by itself: it returns the same answer, and a refused
        // address must not reach the list of opened ones.
        QCOMPARE(ExternalLinks::open(QUrl(url)), openable);
        QCOMPARE(m_env->opened().size(), openable ? 1 : 0);
    }

    // The kind is also the name of the content file, which has no extension.
    void htmlDialogsShowTheirFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("icon");
        QTest::newRow("usage") << QStringLiteral("explain") << QSize(546, 188) << QStringLiteral("explain");
        QTest::newRow("agent") << QStringLiteral("daili") << QSize(424, 340) << QStringLiteral("daili");
    }

    void htmlDialogsShowTheirFile()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        {
            QFile file(m_env->path() + QLatin1Char('/') + kind);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("<html><body><p>使用说明 %1</p><a href='http://www.korvel.cn/x'>链接</a>"
                                      "<a href='file:///etc/passwd'>本地</a></body></html>")
                           .arg(kind)
                           .toUtf8());
        }
        QTextBrowser* browser = nullptr;
        std::unique_ptr<QDialog> dialog(makeDialog(kind, &browser));
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->minimumSize(), size);
        QCOMPARE(dialog->maximumSize(), size);
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor(255, 255, 255));
        QVERIFY(!dialog->windowIcon().isNull());
        QVERIFY(browser->toPlainText().contains(QStringLiteral("使用说明 ") + kind));
        QVERIFY(!browser->openLinks());

        // A clicked link goes to the system browser only when it is http(s); the page stays as it was.
        const QString before = browser->toHtml();
        emit browser->anchorClicked(QUrl(QStringLiteral("http://www.korvel.cn/x")));
        emit browser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(m_env->opened(), QList<QUrl> {QUrl(QStringLiteral("http://www.korvel.cn/x"))});
        QCOMPARE(browser->toHtml(), before);
        QVERIFY(browser->source().isEmpty());
    }

    // Uses the same rows, so a new kind of dialog is tested without its file as well.
    void missingContentFileLeavesAnEmptyBrowser_data() { htmlDialogsShowTheirFile_data(); }

    // No file is written here, so the folder has nothing to show; the dialog must still be built
    // at its fixed size.
    void missingContentFileLeavesAnEmptyBrowser()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QTextBrowser* browser = nullptr;
        std::unique_ptr<QDialog> dialog(makeDialog(kind, &browser));
        QCOMPARE(dialog->size(), size);
        QVERIFY(browser->toPlainText().isEmpty());
    }

    void shippedContentFilesAreChineseHtml()
    {
        // The installed files open in the dialogs as UTF-8 HTML with web links only.
        const QString source = qEnvironmentVariable("KORVEL_SOURCE_DIR");
        for (const char* name : {"explain", "daili"}) {
            QFile file(source + QStringLiteral("/resources/") + QLatin1String(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(file.readAll());
            QVERIFY(html.contains(QStringLiteral("Korvel 自动试用软件")));
            // Parsed as a document so that links are found the way the dialog's text engine sees
            // them, not by searching the raw HTML.
            QTextDocument document;
            document.setHtml(html);
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                // A fragment is a run of text with one format, and a link is stored in that
                // format; an empty anchorHref means ordinary text.
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QString href = it.fragment().charFormat().anchorHref();
                    if (!href.isEmpty())
                        QVERIFY2(ExternalLinks::isWebAddress(QUrl(href)), qPrintable(href));
                }
            }
        }
    }

    // The shipped usage text can be read to its end in its fixed-size dialog, and it does not speak
    // of ticking custom links (they have no tick boxes).
    void usageTextCanBeReadToTheEnd()
    {
        // The file has to be in place before the dialog is constructed, because the text is loaded
        // then.
        QVERIFY(m_env->copyFromProgram(QStringLiteral("explain")));
        CSoftExplainDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTextBrowser* browser = dialog.browser();
        const QString text = browser->toPlainText();
        // Cuts out section 3, from "3." up to just before "4.". With "3." at 40 and "4." at 95
        // this takes 55 characters. The first match counts, so neither mark may appear earlier in
        // the text.
        const QString custom = text.mid(text.indexOf(QStringLiteral("3.")),
            text.indexOf(QStringLiteral("4.")) - text.indexOf(QStringLiteral("3.")));
        QVERIFY(custom.contains(QStringLiteral("自定义抢购")));
        QVERIFY2(!custom.contains(QStringLiteral("勾选")), qPrintable(custom));
        QVERIFY(custom.contains(QStringLiteral("增加")));

        // Without a horizontal bar, text that is too wide could not be reached, so the width is
        // checked further down.
        QCOMPARE(browser->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(browser->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        const int documentHeight = int(browser->document()->size().height());
        const int viewport = browser->viewport()->height();
        // What can be seen is the viewport plus the distance it can scroll: for a document of 400
        // pixels in a viewport of 150 the bar has to reach at least 250.
        QVERIFY2(viewport + browser->verticalScrollBar()->maximum() >= documentHeight,
            qPrintable(QStringLiteral("%1 + %2 < %3")
                           .arg(viewport)
                           .arg(browser->verticalScrollBar()->maximum())
                           .arg(documentHeight)));
        // One pixel is allowed because the document width is fractional and the viewport width is
        // whole.
        QVERIFY(browser->document()->size().width() <= browser->viewport()->width() + 1);
        // Scrolled to the end, the last line (the help link) is in view.
        browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
        // cursorRect gives viewport coordinates for the current scroll position, so a rectangle
        // inside the viewport means that the line is visible. The cursor stands at the start of
        // the last block.
        const QRect last = browser->cursorRect(QTextCursor(browser->document()->lastBlock()));
        QVERIFY(browser->viewport()->rect().contains(last));
    }

    void contactDialog()
    {
        G_CONTACT_QQ = QStringLiteral("800088123");
        G_QQ_CHAT_URL = QStringLiteral("http://chat.example/msgrd?v=3&uin=800088123&site=qq&menu=yes");
        CSoftZiXunDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Sized to its line and its button, both whole inside: no window's worth of white around one line.
        auto* ok = dialog.findChild<QPushButton*>();
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        QVERIFY(dialog.rect().contains(ok->geometry()));
        QVERIFY(dialog.rect().contains(dialog.contactLabel()->geometry()));
        QVERIFY(dialog.contactLabel()->width() >= dialog.contactLabel()->sizeHint().width());
        QVERIFY2(dialog.width() < 2 * dialog.contactLabel()->width() && dialog.height() < 200,
            qPrintable(QStringLiteral("%1x%2").arg(dialog.width()).arg(dialog.height())));
        QCOMPARE(dialog.size(), dialog.sizeHint());
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(255, 255, 255));
        const QString text = dialog.contactLabel()->text();
        QVERIFY(text.startsWith(QStringLiteral("<font size=4>客服QQ:800088123 <a href='")));
        QVERIFY(text.contains(QStringLiteral("uin=800088123")));
        QVERIFY(text.contains(QStringLiteral("<img src='qq.gif'>")));
        QVERIFY(text.endsWith(QStringLiteral("</font>")));
        QVERIFY(!dialog.contactLabel()->openExternalLinks());

        emit dialog.contactLabel()->linkActivated(QStringLiteral("anything"));
        QCOMPARE(m_env->opened(), QList<QUrl> {QUrl(G_QQ_CHAT_URL)});
        ok->click();
        QVERIFY(!dialog.isVisible());
    }

    // The version is the title from its first capital V to the end. "KorVel V3" has one at index 3
    // and gives "Vel V3"; with no capital V the whole title is used, and an empty title leaves
    // only the prefix.
    void aboutVersionComesFromTheTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        QTest::newRow("default title") << QStringLiteral("Korvel自动试用软件V2.8") << QStringLiteral("程序版本:V2.8");
        QTest::newRow("no V") << QStringLiteral("Korvel自动试用软件") << QStringLiteral("程序版本:Korvel自动试用软件");
        QTest::newRow("lower-case v only") << QStringLiteral("Korvel v3") << QStringLiteral("程序版本:Korvel v3");
        QTest::newRow("first V counts") << QStringLiteral("KorVel V3") << QStringLiteral("程序版本:Vel V3");
        QTest::newRow("empty") << QString() << QStringLiteral("程序版本:");
    }

    void aboutVersionComesFromTheTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, version);
        // Set before the dialog is built, since the labels are filled by its constructor.
        G_SOFT_TITLE = title;
        AboutUsDialog dialog;
        QCOMPARE(dialog.versionLabel()->text(), version);
        QCOMPARE(dialog.titleLabel()->text(), title);
        QCOMPARE(dialog.windowTitle(), title);
    }

    void aboutDialogLookAndButtons()
    {
        G_SOFT_URL = QStringLiteral("http://www.korvel.cn");
        AboutUsDialog dialog;
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(254, 254, 254));
        QCOMPARE(dialog.urlLabel()->text(),
            QStringLiteral("软件官网:<a href='http://www.korvel.cn'>http://www.korvel.cn</a>"));
        QCOMPARE(dialog.okButton()->size(), QSize(75, 25));
        QCOMPARE(dialog.okButton()->objectName(), QStringLiteral("okButton"));
        QVERIFY(dialog.titleLabel()->font().bold());
        QCOMPARE(dialog.titleLabel()->font().pointSize(), 14);

        emit dialog.urlLabel()->linkActivated(G_SOFT_URL);
        QCOMPARE(m_env->opened(), QList<QUrl> {QUrl(G_SOFT_URL)});

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible()); // hidden, not deleted
    }

    void aboutDialogDragsWithTheLeftButton()
    {
        AboutUsDialog dialog;
        dialog.move(50, 60);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint grip(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), QPointF(start + grip), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 40)), QPointF(start + grip + QPoint(30, 40)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &move);
        QCOMPARE(dialog.pos(), start + QPoint(30, 40));
    }
};

QTEST_MAIN(TestInfoDialogs)
#include "test_info_dialogs.moc"
