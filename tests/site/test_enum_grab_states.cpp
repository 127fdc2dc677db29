/*
 * Checks how a result caption, a pass number and the jianlou value turn into two status texts. The
 * rows of states_data feed states, which calls EnumGrabStates::forResult and compares both texts;
 * a row with two empty texts expects a result that also calls itself empty.
 */
#include "site/EnumGrabStates.h"

#include <QtTest>

class TestEnumGrabStates : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
};

void TestEnumGrabStates::states_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("pass");
    QTest::addColumn<int>("jianlou");
    QTest::addColumn<QString>("applyState");
    QTest::addColumn<QString>("productState");

    QTest::newRow("success") << "抢购成功" << 1 << 0 << "正在抢购(第1次)" << "已抢购";
    // The pass number goes into the apply text as it is: 2 gives "正在抢购(第2次)". The words after
    // "抢购中" change nothing.
    QTest::newRow("grabbing, more words") << "抢购中，请稍候" << 2 << 0 << "正在抢购(第2次)" << "已抢购";
    QTest::newRow("grabbing alone") << "抢购中" << 5 << 1 << "正在抢购(第5次)" << "已抢购";
    QTest::newRow("still a chance, jianlou 1") << "还有机会" << 4 << 1 << "正在申请(第4次)" << "还有机会";
    // Caption and pass stay at 4 as in the row above, so jianlou alone decides: 1 gives texts, 0
    // and 2 give none.
    QTest::newRow("still a chance, jianlou 0") << "还有机会" << 4 << 0 << "" << "";
    QTest::newRow("still a chance, jianlou 2") << "还有机会" << 4 << 2 << "" << "";
    QTest::newRow("coming") << "即将上线" << 3 << 0 << "即将上线(检测第3次)" << "即将上线";
    QTest::newRow("ended") << "活动结束" << 12 << 1 << "继续抢购(第12次)" << "活动结束";
    QTest::newRow("want to grab") << "我要抢购" << 1 << 0 << "正在抢购(第1次)" << "我要抢购";
    QTest::newRow("anything else") << "已申请" << 1 << 1 << "" << "";
    QTest::newRow("empty") << "" << 1 << 1 << "" << "";
    // Only the grabbing test looks at the beginning; the others compare the whole caption.
    QTest::newRow("success with more words") << "抢购成功啦" << 1 << 0 << "" << "";
    QTest::newRow("coming with a blank") << " 即将上线" << 1 << 0 << "" << "";
    QTest::newRow("grabbing not at the start") << "正在抢购中" << 1 << 0 << "" << "";
}

void TestEnumGrabStates::states()
{
    QFETCH(QString, result);
    QFETCH(int, pass);
    QFETCH(int, jianlou);
    QFETCH(QString, applyState);
    QFETCH(QString, productState);

    const EnumGrabStates states = EnumGrabStates::forResult(result, pass, jianlou);
    QCOMPARE(states.applyState, applyState);
    QCOMPARE(states.productState, productState);
    // Comparing with applyState alone is enough, because the rows fill both texts or neither.
    QCOMPARE(states.isEmpty(), applyState.isEmpty());
}

QTEST_GUILESS_MAIN(TestEnumGrabStates)
#include "test_enum_grab_states.moc"
