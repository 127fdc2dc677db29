// A run going on when the window closes: it ends as closed at once, also with an apply under way
// (the process ends right after and that apply's outcome would never come), and its phone notice
// goes out before the process would end. Stand-in applies, a notice service on 127.0.0.1.

#include "StandInApplies.h"
#include "support/NoticeServer.h"

#include "config/ConfigValues.h"
#include "kit/AppShutdown.h"
#include "run/EnumRunRules.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunFollower.h"
#include "run/GrabRunLock.h"
#include "run/PhoneNoticeSender.h"
#include "run/PhoneNotices.h"
#include "run/ProductRowModel.h"

#include <QSignalSpy>
#include <QTest>

class TestRunEndOnClose : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qRegisterMetaType<GrabRunEngine::EndReason>();
        ConfigDefaults::reset();
        AppShutdown::resetForTests();
    }

    void cleanup()
    {
        AppShutdown::resetForTests();
        G_NOTICE_URL.clear();
    }

    void closingEndsTheRunAndTellsThePhone_data()
    {
        QTest::addColumn<QString>("close");
        // The window's close between two applies ends the run at once.
        QTest::newRow("closed between applies") << "between";
        // Closed while an apply waits for its page: the run waits for it, but the program ends first
        // and its tab (with the engine) goes before the outcome comes.
        QTest::newRow("closed during an apply, program ends") << "during";
        // The title bar's close ends the process at once: the run ends without the apply under way.
        QTest::newRow("title bar's close during an apply") << "title";
    }

    void closingEndsTheRunAndTellsThePhone()
    {
        QFETCH(QString, close);
        NoticeServer server;
        QVERIFY(server.isListening());
        G_NOTICE_URL = server.base() + QStringLiteral("/hook?t={title}&s={state}&tab={tab}");

        ProductRowModel model(ProductRowModel::allFields(), ProductRowModel::Titles::Checkable);
        QList<ProductRow> rows;
        for (int i = 1; i <= 3; ++i) {
            ProductRow row;
            row.title = QStringLiteral("商品%1").arg(i);
            row.link = QStringLiteral("http://www.tarvona.com/item/%1.html").arg(i);
            row.checked = true;
            rows.append(row);
        }
        model.appendRows(rows);
        EnumRunRules rules(&model);
        StandInApplies applies;
        const bool between = close == QLatin1String("between");
        applies.setAnswerMs(between ? 0 : 60000);
        applies.setScript([](const QString&, int) {
            ApplyOutcome outcome;
            outcome.caption = QStringLiteral("我要抢购");
            return outcome;
        });
        auto run = std::make_unique<GrabRunEngine>(QStringLiteral("enum"), &rules, &model, &applies, nullptr);
        GrabRunFollower follower(run.get(), QStringLiteral("枚举抢购"), nullptr);
        QList<GrabRunEngine::EndReason> ended;
        connect(run.get(), &GrabRunEngine::runEnded, this, [&ended](GrabRunEngine::EndReason why) { ended << why; });
        QSignalSpy results(run.get(), &GrabRunEngine::applyResult);

        QCOMPARE(run->start(), GrabRunEngine::Start::Started);
        if (between)
            QTRY_VERIFY(results.size() >= 1 && applies.inFlight() == 0);
        else
            QTRY_COMPARE(applies.inFlight(), 1);
        AppShutdown::markClosing();
        if (close == QLatin1String("during")) {
            // The run waits for the apply under way, as after a pause.
            QVERIFY(ended.isEmpty());
            run.reset(); // the tab goes with the window
        } else if (close == QLatin1String("title")) {
            run->endForExit();
        }
        // Ended before anything else runs.
        QCOMPARE(ended, QList<GrabRunEngine::EndReason> {GrabRunEngine::Closing});
        QVERIFY(!GrabRunLock::instance()->activeRun());

        // What the program's end does before the process goes (no other event loop runs then): the
        // notice is out and answered.
        QVERIFY(AppShutdown::finishLastWork());
        QCOMPARE(server.requests().size(), 1);
        const NoticeServer::Request request = server.requests().first();
        QCOMPARE(request.queryValue(QStringLiteral("t")), QStringLiteral("枚举抢购已停止"));
        QCOMPARE(request.queryValue(QStringLiteral("s")), QStringLiteral("抢购已停止：窗口关闭"));
        QCOMPARE(request.queryValue(QStringLiteral("tab")), QStringLiteral("枚举抢购"));
    }

    // A service that never answers holds the end for the set time at most.
    void endWaitsBounded()
    {
        NoticeServer server;
        QVERIFY(server.isListening());
        server.setAnswer(NoticeServer::Answer::Never);
        PhoneNoticeSender sender;
        AppShutdown::addLastWork(
            &sender, [&sender] { return sender.pending() == 0; }, PhoneNotices::kEndWaitMs);
        sender.setTimeLimit(60000);
        QVERIFY(sender.send(server.base() + QStringLiteral("/hook?t={title}"), QString(), PhoneNoticeFields()));
        QVERIFY(!AppShutdown::finishLastWork(300));
        QCOMPARE(server.requests().size(), 1); // it went out all the same
        QCOMPARE(sender.pending(), 1);
        // The service answers at last (a dropped connection is tried again): the wait ends with it.
        server.setAnswer(NoticeServer::Answer::Ok);
        server.dropWaiting();
        QVERIFY(AppShutdown::finishLastWork(20000));
    }
};

QTEST_GUILESS_MAIN(TestRunEndOnClose)
#include "test_run_end_on_close.moc"
