#include "kit/CommonKor.h"
#include "kit/TextCut.h"

#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A text in a heap block of exactly its length, without the terminating zero a QString carries, so
// that the sanitizer build reports a cut that reads past the end of its source.
class ExactText
{
public:
    explicit ExactText(const QString& text)
        : m_size(text.size())
        , m_chars(new QChar[size_t(text.size())])
    {
        std::copy(text.cbegin(), text.cend(), m_chars.get());
    }
    QString text() const { return QString::fromRawData(m_chars.get(), m_size); }

private:
    qsizetype m_size;
    std::unique_ptr<QChar[]> m_chars;
};

} // namespace

// Every rule of the marker cut in one table.
class TestTextCut : public QObject
{
    Q_OBJECT

private slots:
    void getSubStr_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");

        QTest::newRow("quotes removed, blanks trimmed") << "x<b>ab\"c\" </b>" << "<b>" << "</b>" << "abc";
        QTest::newRow("start at position 0") << "<b>abc</b>" << "<b>" << "</b>" << "";
        QTest::newRow("start at 0 and again later") << "<b>a</b> <b>zz</b>" << "<b>" << "</b>" << "";
        QTest::newRow("start at 1") << " <b>a</b>" << "<b>" << "</b>" << "a";
        QTest::newRow("start missing") << "x<i>abc</i>" << "<b>" << "</b>" << "";
        QTest::newRow("end missing") << "x<b>abc" << "<b>" << "</b>" << "";
        QTest::newRow("end only before start") << "x</b><b>abc" << "<b>" << "</b>" << "";
        QTest::newRow("first end after start") << "x</b><b>one</b>two</b>" << "<b>" << "</b>" << "one";
        QTest::newRow("first start counts") << "x<b>one</b><b>two</b>" << "<b>" << "</b>" << "one";
        // The end is searched from the start marker's own position: an end marker inside the start
        // marker gives a negative length, and the cut runs to the end of the source.
        QTest::newRow("end inside start marker") << "xab c\" d" << "ab" << "b" << "c d";
        // An end marker that is found at the start marker's position is not after it.
        QTest::newRow("end at start position") << "x<b>abc" << "<b>" << "<" << "";
        QTest::newRow("case-sensitive start") << "x<b>abc</b>" << "<B>" << "</b>" << "";
        QTest::newRow("case-sensitive end") << "x<b>abc</B>" << "<b>" << "</b>" << "";
        QTest::newRow("empty between markers") << "x<b></b>" << "<b>" << "</b>" << "";
        QTest::newRow("only quotes and blanks") << "x<b> \"\" </b>" << "<b>" << "</b>" << "";
        QTest::newRow("white space of all kinds") << "x<b>\r\n\t a b \n</b>" << "<b>" << "</b>" << "a b";
        QTest::newRow("empty start marker") << "x<b>abc</b>" << "" << "</b>" << "";
        QTest::newRow("empty source") << "" << "<b>" << "</b>" << "";
        QTest::newRow("link up to tag end") << "<a class=\"btn\" href=\"http://h/item/1.html\">go</a>"
                                            << "href=\"" << "\">" << "http://h/item/1.html";
        QTest::newRow("full-width marker") << "<p>剩余：<em>86</em>份</span>" << "剩余" << "</span>"
                                           << "：<em>86</em>份";
        QTest::newRow("price with currency sign") << "<p>下单价：<em>¥12.00</em>" << "下单价：<em>¥" << "</em>"
                                                  << "12.00";
        // Markers that start outside ASCII are searched by their first character.
        QTest::newRow("first character alone first") << "x剩<b>剩余：3</b>" << "剩余" << "</b>" << "：3";
        QTest::newRow("marker cut off at the end") << "x<b>3</b>剩" << "剩余" << "</b>" << "";
        QTest::newRow("full-width end marker") << "x<b>三份剩余" << "<b>" << "剩余" << "三份";
    }

    void getSubStr()
    {
        QFETCH(QString, source);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        CommonKor kit;
        QCOMPARE(kit.getSubStr(source, start, end), expected);
        // The prepared markers the page cutters use give the same.
        QCOMPARE(TextCut::getSubStr(source, TextCut::Marker(start), TextCut::Marker(end)), expected);
        const ExactText exactSource(source), exactStart(start), exactEnd(end);
        QCOMPARE(kit.getSubStr(exactSource.text(), exactStart.text(), exactEnd.text()), expected);
    }
};

QTEST_GUILESS_MAIN(TestTextCut)
#include "test_text_cut.moc"
