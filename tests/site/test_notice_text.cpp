// What a notice carries of the site's texts: one line, no control or bidirectional characters, cut.

#include "site/NoticeText.h"

#include <QList>
#include <QTest>

class TestNoticeText : public QObject
{
    Q_OBJECT

private slots:
    void clean_data();
    void clean();
    void longTitleIsCut();
};

void TestNoticeText::clean_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("柚子茶 1kg") << QStringLiteral("柚子茶 1kg");
    QTest::newRow("line breaks and tabs") << QStringLiteral("柚子茶\r\n1kg\t装") << QStringLiteral("柚子茶 1kg 装");
    QTest::newRow("control characters") << QStringLiteral("a\x01\x1b[31mb\x7f") << QStringLiteral("a [31mb");
    QTest::newRow("right-to-left override")
        << QStringLiteral("免费\u202Egpj.exe\u202C试用") << QStringLiteral("免费gpj.exe试用");
    QTest::newRow("isolates and marks") << QStringLiteral("\u2066x\u2069\u200Fy\u200E\u061Cz") << QStringLiteral("xyz");
    QTest::newRow("blanks around") << QStringLiteral("  \n 茶 \u2028 ") << QStringLiteral("茶");
    QTest::newRow("byte order mark and zero width") << QStringLiteral("\uFEFF茶\u200B叶") << QStringLiteral("茶叶");
    QTest::newRow("characters beyond the basic plane") << QStringLiteral("好物😀") << QStringLiteral("好物😀");
    QTest::newRow("empty") << QString() << QString();
}

void TestNoticeText::clean()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(NoticeText::clean(text), shown);
}

void TestNoticeText::longTitleIsCut()
{
    // A title of 100 KB, as a broken page once gave.
    const QString title = QString(100 * 1024, QChar(0x8336));
    const QString shown = NoticeText::clean(title);
    QCOMPARE(shown.size(), NoticeText::kMaxChars + 1);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // A pair of surrogates is one character and never split by the cut.
    const QString faces = QString::fromUtf8("😀").repeated(300);
    const QString cut = NoticeText::clean(faces, 10);
    QCOMPARE(cut.toUcs4().size(), 11);
    QCOMPARE(cut.left(20), faces.left(20));
    // Exactly at the limit: nothing cut.
    QCOMPARE(NoticeText::clean(QString(NoticeText::kMaxChars, QLatin1Char('a'))), QString(NoticeText::kMaxChars, QLatin1Char('a')));
}

QTEST_GUILESS_MAIN(TestNoticeText)
#include "test_notice_text.moc"
