// Phone notices: the templates filled with a notice's fields, real HTTP to a service on 127.0.0.1
// that answers 200, 500 or never, a closed port, and the runs' notices with the real log file, which
// must never hold the address's token.

#include "support/NoticeServer.h"

#include "app/LogHandler.h"
#include "config/ConfigValues.h"
#include "kit/AppPaths.h"
#include "run/PhoneNoticeSender.h"
#include "run/PhoneNoticeTemplate.h"
#include "run/PhoneNotices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Plain ASCII letters, digits and a hyphen, so percent-encoding and JSON escaping leave it as it
// is. runNoticesAndTheLog puts it into the path, the query and the body, and one search of the log
// for these bytes then covers all three places.
const QString kToken = QStringLiteral("tk-9f3a7c0d5e");

// Title and state vary, the rest is fixed. The link holds ':', '/', '?' and '=', the time a space
// and colons, the tab CJK characters, so a template using one of them shows whether that value was
// encoded. The expected texts in the data tables spell these values out; changing one here means
// changing them there.
PhoneNoticeFields noticeFields(const QString& title, const QString& state = QStringLiteral("已抢购"))
{
    PhoneNoticeFields fields;
    fields.title = title;
    fields.state = state;
    fields.tab = QStringLiteral("枚举抢购");
    fields.link = QStringLiteral("http://www.tarvona.com/item/12.html?time=10:00:00");
    fields.time = QStringLiteral("2025-12-15 09:30:01");
    return fields;
}

// What one send gave, and whether `done` ran inside send() (it must not).
struct SendResult
{
    // Counted rather than flagged, so that a callback running twice for one send shows up as 2.
    int calls = 0;
    bool calledInside = false;
    PhoneNoticeSender::Outcome outcome;
};

// Sends one notice and turns the event loop until its callback has run. The QTRY macro returns
// from this helper alone: after a timeout `out` keeps its default of 0 calls and the caller goes
// on to its own checks. It is meant for addresses that lead to a callback; a blank one has none
// and would use up the full 20 seconds.
void sendAndWait(PhoneNoticeSender& sender, const QString& url, const QString& body, const PhoneNoticeFields& fields,
    SendResult* out)
{
    // Shared with the callback and not a local, because after a timeout the callback may still run
    // when this function has already returned.
    auto result = std::make_shared<SendResult>();
    // True while send() is on the stack and set to false right after it. The callback reads the
    // flag through the shared pointer, so it sees the value at the moment it runs and not the one
    // at capture.
    auto inside = std::make_shared<bool>(true);
    sender.send(url, body, fields, [result, inside](const PhoneNoticeSender::Outcome& outcome) {
        ++result->calls;
        // Or-ed with the earlier value, so a second, later call cannot wipe out that the first one
        // came from inside send().
        result->calledInside = result->calledInside || *inside;
        result->outcome = outcome;
    });
    *inside = false;
    QTRY_VERIFY_WITH_TIMEOUT(result->calls > 0, 20000);
    QTest::qWait(50); // a second call would come now
    *out = *result;
}

} // namespace

// The tests climb three layers: PhoneNoticeTemplate as plain text functions, then a local
// PhoneNoticeSender talking to NoticeServer, then the PhoneNotices singleton with the sender it
// owns. The singleton, the configuration globals and the log handler outlive a single test, so
// init() and cleanup() put them back around each one, data rows included. A test that changes
// another lasting setting has to have it reset there too, or the next row starts with it.
class TestPhoneNotices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NoticeServer> m_server;

    // A log that cannot be opened reads as empty, so a check for an empty log also holds when no
    // file was written at all.
    QByteArray logBytes() const
    {
        QFile file(LogHandler::logFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Picks the lines by the event name, whatever stands before it. They are trimmed because a
    // caller compares the end of the line, where a leftover carriage return would spoil the match.
    QList<QByteArray> failureLines() const
    {
        QList<QByteArray> lines;
        for (const QByteArray& line : logBytes().split('\n')) {
            if (line.contains("phone_notice_failed"))
                lines << line.trimmed();
        }
        return lines;
    }

private slots:
    void init()
    {
        // The program's own log, switched on: every debug and warning line reaches the file.
        m_dir = std::make_unique<QTemporaryDir>();
        // The folder is redirected and the debug file is in place before the handler is installed,
        // so the handler starts with both settled.
        AppPaths::setAppFolderForTests(m_dir->path());
        AppPaths::setExecutablePathForTests(m_dir->path() + QStringLiteral("/korvel"));
        QFile debugSwitch(m_dir->filePath(QStringLiteral("debug")));
        QVERIFY(debugSwitch.open(QIODevice::WriteOnly));
        LogHandler::installLogHandler();
        // emptyAddressDoesNothing sets no address itself and counts on a configuration without
        // one, whatever a test before it stored in G_NOTICE_URL.
        ConfigDefaults::reset();
        m_server = std::make_unique<NoticeServer>();
        QVERIFY(m_server->isListening());
        // The singleton's sender lives on between tests, and a row of runNoticesAndTheLog cuts its
        // limit to 400 ms.
        PhoneNotices::instance()->sender()->setTimeLimit(PhoneNoticeSender::kDefaultLimitMs);
    }

    // The order matters: the server goes first, then the shared sender is given time to finish
    // what it still holds, and only then do the log handler and the folder go. A late answer would
    // otherwise be handled without its log, or be counted in the next test.
    void cleanup()
    {
        m_server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(PhoneNotices::instance()->sender()->pending(), 0, 20000);
        LogHandler::uninstallForTests();
        m_dir.reset();
    }

    void urlFilling_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filled");
        // The default state as UTF-8: three characters of three bytes each, which makes nine
        // escapes.
        const QString cjkState = QStringLiteral("%E5%B7%B2%E6%8A%A2%E8%B4%AD");
        QTest::newRow("CJK") << "https://push.example/send?t={title}&s={state}"
                             << "保湿面霜"
                             << "https://push.example/send?t=%E4%BF%9D%E6%B9%BF%E9%9D%A2%E9%9C%9C&s=" + cjkState;
        QTest::newRow("spaces") << "https://push.example/send?t={title}"
                                << "Mask 50 ml"
                                << "https://push.example/send?t=Mask%2050%20ml";
        // The template's own '&' stays a separator while the title's becomes %26 and its '=' %3D.
        // A title can therefore not end its parameter or add another one.
        QTest::newRow("& and =") << "https://push.example/send?t={title}&x=1"
                                 << "A&B=C"
                                 << "https://push.example/send?t=A%26B%3DC&x=1";
        QTest::newRow("#") << "https://push.example/send?t={title}"
                           << "#1 热卖"
                           << "https://push.example/send?t=%231%20%E7%83%AD%E5%8D%96";
        QTest::newRow("%") << "https://push.example/send?t={title}"
                           << "100% 真"
                           << "https://push.example/send?t=100%25%20%E7%9C%9F";
        // A bare '+' is read as a blank by many form decoders, a bare '/' would start a new path
        // segment and a bare '?' the query, so all three are escaped: %2B, %2F, %3F.
        QTest::newRow("+ / ?") << "https://push.example/{title}"
                               << "a+b/c?d"
                               << "https://push.example/a%2Bb%2Fc%3Fd";
        QTest::newRow("in the path, twice")
            << "https://push.example/{title}/{title}?x={tab}"
            << "A B"
            << "https://push.example/A%20B/A%20B?x=%E6%9E%9A%E4%B8%BE%E6%8A%A2%E8%B4%AD";
        // Filled text is not searched for placeholders again: the title "{state}" arrives as
        // %7Bstate%7D, while the template's own {state} gets the state.
        QTest::newRow("a value that reads like a placeholder") << "https://push.example/?t={title}&s={state}"
                                                               << "{state}"
                                                               << "https://push.example/?t=%7Bstate%7D&s=" + cjkState;
        // {token} names no field and the last brace has no partner; both pass through as typed
        // instead of being emptied or encoded.
        QTest::newRow("unknown names and lone braces kept") << "https://push.example/{token}/{title}{"
                                                            << "T"
                                                            << "https://push.example/{token}/T{";
        // A whole address as a value: its '?' and '=' become %3F and %3D, so its own query does
        // not mix with the outer one. The two adjacent literals join to "%3D" where they are
        // split.
        QTest::newRow("link and time")
            << "https://push.example/?l={link}&t={time}"
            << ""
            << "https://push.example/?l=http%3A%2F%2Fwww.tarvona.com%2Fitem%2F12.html%3Ftime%"
               "3D10%3A00%3A00&t=2025-12-15%2009%3A30%3A01";
        // Encoding applies to the values put in and not to the finished address; otherwise %E6 in
        // the template would turn into %25E6.
        QTest::newRow("the template's own encoding kept, blanks around it dropped")
            << "  https://push.example/%E6%B5%8B?t={title} "
            << "x"
            << "https://push.example/%E6%B5%8B?t=x";
    }

    void urlFilling()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, title);
        QFETCH(QString, filled);
        QCOMPARE(PhoneNoticeTemplate::fillUrl(urlTemplate, noticeFields(title)), filled);
    }

    // The expected kind is part of each row: text that is JSON gets JSON escapes for its values,
    // other text gets percent-encoding as a form.
    void bodyFilling_data()
    {
        QTest::addColumn<QString>("bodyTemplate");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("JSON: quotes, backslash, new line, CJK")
            << "{\"text\":\"{title}\",\"state\":\"{state}\"}"
            << "say \"hi\" \\ 面霜\n2" << true
            << QByteArray("{\"text\":\"say \\\"hi\\\" \\\\ 面霜\\n2\",\"state\":\"已抢购\"}");
        // An array at the top counts as JSON as well as an object. The '&' stays as it is, since
        // JSON gives it no meaning.
        QTest::newRow("JSON array") << "[{\"t\":\"{title}\"}]"
                                    << "A&B" << true << QByteArray("[{\"t\":\"A&B\"}]");
        // In "A&B=C 100%" the blank becomes %20 and not '+', and the percent sign %25; the
        // template's own '=' and '&' still divide the fields.
        QTest::newRow("form") << "title={title}&state={state}"
                              << "A&B=C 100%" << false
                              << QByteArray("title=A%26B%3DC%20100%25&state=%E5%B7%B2%E6%8A%A2%E8%B4%AD");
        QTest::newRow("a lone placeholder is a form") << "{title}"
                                                      << "面 霜" << false << QByteArray("%E9%9D%A2%20%E9%9C%9C");
        // Values belong inside JSON strings; outside them the text is no JSON and goes as a form.
        QTest::newRow("placeholder outside a JSON string")
            << "{\"n\":{title}}"
            << "面霜" << false << QByteArray("{\"n\":%E9%9D%A2%E9%9C%9C}");
    }

    void bodyFilling()
    {
        QFETCH(QString, bodyTemplate);
        QFETCH(QString, title);
        QFETCH(bool, json);
        QFETCH(QByteArray, data);
        const PhoneNoticeTemplate::Body body = PhoneNoticeTemplate::fillBody(bodyTemplate, noticeFields(title));
        QCOMPARE(body.json, json);
        QCOMPARE(body.data, data);
        // The type has to follow the same decision as the escaping, or the service would decode
        // the values by the wrong rules.
        QCOMPARE(body.contentType,
            json ? QByteArray("application/json; charset=utf-8") : QByteArray("application/x-www-form-urlencoded"));
    }

    // What the service reads is what the notice said, whatever the characters.
    void getArrivesDecodedAsSent()
    {
        PhoneNoticeSender sender;
        // Left raw in an address, '#' would cut off the rest, '&' would split the query, '%' would
        // start an escape and '+' could be read as a blank.
        PhoneNoticeFields fields = noticeFields(QStringLiteral("保湿 面霜 #1 & 100% +1=2"));
        // Replaces the default link with one that has a query and a fragment of its own, which
        // must all come back inside the single parameter "l".
        fields.link = QStringLiteral("http://x.example/item?a=1&b=2#top");
        SendResult result;
        // The body template is empty, and that makes the request a GET; postSendsTheFilledBody
        // passes one and gets a POST.
        sendAndWait(sender,
            m_server->base() + QStringLiteral("/push/{title}?s={state}&tab={tab}&l={link}&t={time}&fixed=1"), QString(),
            fields, &result);
        QVERIFY(!result.calledInside);
        QCOMPARE(result.calls, 1);
        QVERIFY(result.outcome.sent);
        QCOMPARE(result.outcome.httpStatus, 200);
        QVERIFY(result.outcome.failure.isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
        const NoticeServer::Request request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // Compared with the raw title, which has a blank, '#' and '%' in it, so the decoded path
        // must give back the same characters.
        QCOMPARE(request.path(), QStringLiteral("/push/") + fields.title);
        QCOMPARE(request.queryValue(QStringLiteral("s")), fields.state);
        QCOMPARE(request.queryValue(QStringLiteral("tab")), fields.tab);
        QCOMPARE(request.queryValue(QStringLiteral("l")), fields.link);
        QCOMPARE(request.queryValue(QStringLiteral("t")), fields.time);
        QCOMPARE(request.queryValue(QStringLiteral("fixed")), QStringLiteral("1"));
        QVERIFY(request.body.isEmpty());
    }

    void postSendsTheFilledBody_data()
    {
        QTest::addColumn<QString>("bodyTemplate");
        QTest::addColumn<bool>("json");
        QTest::newRow("JSON") << "{\"title\":\"{title}\",\"state\":\"{state}\",\"link\":\"{link}\"}" << true;
        QTest::newRow("form") << "title={title}&state={state}&link={link}" << false;
    }

    void postSendsTheFilledBody()
    {
        QFETCH(QString, bodyTemplate);
        QFETCH(bool, json);
        PhoneNoticeSender sender;
        // Quotes and a line break would end or break a JSON string, '&' and '%' would upset a
        // form, so one title tries both kinds of body.
        const PhoneNoticeFields fields = noticeFields(QStringLiteral("\"保湿\" 面霜 & 100%\n第二行"));
        SendResult result;
        // The title also goes into the address, so with the JSON row the same value is escaped in
        // two ways within one request.
        sendAndWait(sender, m_server->base() + QStringLiteral("/hook?t={title}"), bodyTemplate, fields, &result);
        QVERIFY(result.outcome.sent);
        QCOMPARE(m_server->requests().size(), 1);
        const NoticeServer::Request request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.queryValue(QStringLiteral("t")), fields.title);
        QMap<QString, QString> received;
        if (json) {
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
            QJsonParseError error;
            // A body that does not parse gives an empty object here; the check of the parse error
            // that follows then names the cause before the maps are compared.
            const QJsonObject object = QJsonDocument::fromJson(request.body, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            for (const QString& key : object.keys())
                received.insert(key, object.value(key).toString());
        } else {
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
            // Latin-1 loses nothing, as a form body is plain ASCII after percent-encoding. The
            // real characters come back when the items are read fully decoded.
            const QUrlQuery form(QString::fromLatin1(request.body));
            for (const auto& item : form.queryItems(QUrl::FullyDecoded))
                received.insert(item.first, item.second);
        }
        // Whole maps are compared, so a missing field, an extra one or a changed value all fail
        // the test.
        const QMap<QString, QString> expected {{QStringLiteral("title"), fields.title},
            {QStringLiteral("state"), fields.state}, {QStringLiteral("link"), fields.link}};
        QCOMPARE(received, expected);
    }

    void failures_data()
    {
        QTest::addColumn<NoticeServer::Answer>("answer");
        QTest::addColumn<QString>("where"); // "server", "closed port" or a whole address
        QTest::addColumn<bool>("reaches"); // the service saw the request
        QTest::addColumn<QString>("failure");
        // The server's status is repeated at the end of the reason, so the text shown depends on
        // the 500 it answers.
        QTest::newRow("500") << NoticeServer::Answer::ServerError << "server" << true << "网站回答错误 500";
        // The 300 in the text is the limit failures() sets for this answer; the two have to change
        // together.
        QTest::newRow("no answer: the time limit")
            << NoticeServer::Answer::Never << "server" << true << "300 毫秒内没有应答";
        QTest::newRow("refused") << NoticeServer::Answer::Ok << "closed port" << false << "连接被拒绝";
        QTest::newRow("not a web address")
            << NoticeServer::Answer::Ok << "ftp://127.0.0.1/{title}" << false << "网址应以 https:// 开头";
        QTest::newRow("no scheme") << NoticeServer::Answer::Ok << "127.0.0.1/{title}" << false
                                   << "网址应以 https:// 开头";
        // The scheme is right but three slashes leave the host empty, so the reason differs from
        // that of the two rows before.
        QTest::newRow("no host") << NoticeServer::Answer::Ok << "https:///{title}" << false << "不是可以打开的网址";
    }

    // Refused addresses take the same way out as network errors: one callback, after send() has
    // returned, with the reason in it. A caller thus needs one path for both, unlike a blank
    // address, which gets no callback.
    void failures()
    {
        QFETCH(NoticeServer::Answer, answer);
        QFETCH(QString, where);
        QFETCH(bool, reaches);
        QFETCH(QString, failure);
        m_server->setAnswer(answer);
        // Used as it stands when the column holds an address; the two keywords are swapped for a
        // real one below.
        QString url = where;
        if (where == QLatin1String("server"))
            url = m_server->base() + QStringLiteral("/push?t={title}");
        else if (where == QLatin1String("closed port"))
            url = QStringLiteral("http://127.0.0.1:%1/push?t={title}").arg(NoticeServer::closedPort());
        PhoneNoticeSender sender;
        // A short limit only where it is the point: a busy machine may take a while to answer.
        if (answer == NoticeServer::Answer::Never)
            sender.setTimeLimit(300);
        SendResult result;
        sendAndWait(sender, url, QString(), noticeFields(QStringLiteral("面霜")), &result);
        QCOMPARE(result.calls, 1);
        QVERIFY(!result.calledInside);
        QVERIFY(!result.outcome.sent);
        QCOMPARE(result.outcome.failure, failure);
        QCOMPARE(sender.pending(), 0);
        // An answer that never comes still counts as reached, since the server notes the request
        // before it stays silent.
        QCOMPARE(m_server->requests().size(), reaches ? 1 : 0);
    }

    // Without an address nothing is asked, sent or logged.
    void emptyAddressDoesNothing()
    {
        PhoneNoticeSender sender;
        bool called = false;
        // An address of blanks counts as none, and a body template alone does not lead to a send.
        // The false result goes with a callback that never runs.
        QVERIFY(!sender.send(QStringLiteral("  "), QStringLiteral("{\"t\":\"{title}\"}"), noticeFields("x"),
            [&called](const PhoneNoticeSender::Outcome&) { called = true; }));
        PhoneNotices* notices = PhoneNotices::instance();
        notices->runStarted(QStringLiteral("枚举抢购"));
        QVERIFY(!notices->productWon(QStringLiteral("枚举抢购"), QStringLiteral("t"), QStringLiteral("已抢购"), "l"));
        QVERIFY(!notices->runEnded(QStringLiteral("枚举抢购"), QStringLiteral("已暂停")));
        QCOMPARE(notices->sender()->pending(), 0);
        // Callbacks come after send() has returned, so the event loop gets time to deliver a wrong
        // one before the flag and the log are read.
        QTest::qWait(100);
        QVERIFY(!called);
        QVERIFY(logBytes().isEmpty());
    }

    // A run's notices: each won product once, the end once; a failing service is logged once per run,
    // in words that never carry the address or its token.
    void runNoticesAndTheLog_data()
    {
        QTest::addColumn<NoticeServer::Answer>("answer");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("logged");
        QTest::newRow("500") << NoticeServer::Answer::ServerError << false << "网站回答错误 500";
        // The 400 in the text is the limit the test gives the shared sender for this answer.
        QTest::newRow("no answer") << NoticeServer::Answer::Never << false << "400 毫秒内没有应答";
        QTest::newRow("refused") << NoticeServer::Answer::Ok << true << "连接被拒绝";
        // No reason text here means that no failure line may appear in the log.
        QTest::newRow("answered") << NoticeServer::Answer::Ok << false << "";
    }

    void runNoticesAndTheLog()
    {
        QFETCH(NoticeServer::Answer, answer);
        QFETCH(bool, closedPort);
        QFETCH(QString, logged);
        m_server->setAnswer(answer);
        const QString base
            = closedPort ? QStringLiteral("http://127.0.0.1:%1").arg(NoticeServer::closedPort()) : m_server->base();
        // arg() belongs to the literal and not to `base`, and it fills both %1 marks with the one
        // token. The braces are left for the notice template.
        G_NOTICE_URL = base + QStringLiteral("/hook/%1?key=%1&t={title}&s={state}&tab={tab}&l={link}").arg(kToken);
        G_NOTICE_BODY = QStringLiteral("{\"token\":\"%1\",\"t\":\"{title}\"}").arg(kToken);
        PhoneNotices* notices = PhoneNotices::instance();
        if (answer == NoticeServer::Answer::Never)
            notices->sender()->setTimeLimit(400);
        const QString tab = QStringLiteral("自定义抢购");
        const QString first = QStringLiteral("http://www.tarvona.com/item/1.html");
        const QString second = QStringLiteral("http://www.tarvona.com/item/2.html");

        notices->runStarted(tab);
        // The blanks around the title are meant to go: the service is expected to read it without
        // them further down.
        QVERIFY(notices->productWon(tab, QStringLiteral(" 面霜 "), QStringLiteral("已抢购"), first));
        // Told of the same product again within the run, productWon() answers false and no second
        // request goes out.
        QVERIFY(!notices->productWon(tab, QStringLiteral("面霜"), QStringLiteral("已抢购"), first));
        // This state is no win, so nothing is sent, and the product is not used up by it: the next
        // call, with a state that does count, is accepted for the same link.
        QVERIFY(!notices->productWon(tab, QStringLiteral("小样"), QStringLiteral("还有机会"), second));
        QVERIFY(notices->productWon(tab, QStringLiteral("小样"), QStringLiteral("已申请"), second));
        // The end of a run is a notice too: its title is the tab's name followed by 已停止, its state
        // is the one passed here and its link is empty.
        QVERIFY(notices->runEnded(tab, QStringLiteral("已暂停")));
        QTRY_COMPARE_WITH_TIMEOUT(notices->sender()->pending(), 0, 20000);
        // Taken before the second run starts, so that the lines of the two runs can be counted
        // apart.
        const QList<QByteArray> afterFirstRun = failureLines();

        // The next run announces the same product again and logs its own first failure.
        notices->runStarted(tab);
        QVERIFY(notices->productWon(tab, QStringLiteral("面霜"), QStringLiteral("已抢购"), first));
        QTRY_COMPARE_WITH_TIMEOUT(notices->sender()->pending(), 0, 20000);

        // With a closed port nothing arrives to compare, and just the log checks below apply.
        if (!closedPort) {
            const QList<NoticeServer::Request> requests = m_server->requests();
            // Two products, the end of the run and the first product again. The repeated win and
            // the state that was no win are missing from the count.
            QCOMPARE(requests.size(), 4);
            QStringList said;
            for (const NoticeServer::Request& request : requests) {
                QCOMPARE(request.method, QByteArray("POST"));
                QCOMPARE(request.queryValue(QStringLiteral("tab")), tab);
                said << request.queryValue(QStringLiteral("t")) + QLatin1Char('|') + request.queryValue("s")
                        + QLatin1Char('|') + request.queryValue("l");
            }
            QCOMPARE(said,
                (QStringList {QStringLiteral("面霜|已抢购|") + first, QStringLiteral("小样|已申请|") + second,
                    tab + QStringLiteral("已停止|已暂停|"), QStringLiteral("面霜|已抢购|") + first}));
        }
        if (logged.isEmpty()) {
            QVERIFY(failureLines().isEmpty());
        } else {
            // Three notices failed in the first run, yet one line is written.
            QCOMPARE(afterFirstRun.size(), 1);
            // The line has to end with the reason, so nothing, such as the address, can follow it.
            QVERIFY(afterFirstRun.first().endsWith(("[debug] phone_notice_failed " + logged).toUtf8()));
            // One line for each run: the new run makes its first failure worth logging again.
            QCOMPARE(failureLines().size(), 2);
        }
        const QByteArray log = logBytes();
        // The whole log is searched and not just the failure lines, as the debug switch lets other
        // lines in. The search for the path also finds an address logged with its token cut out.
        QVERIFY(!log.contains(kToken.toUtf8()));
        QVERIFY(!log.contains("/hook"));
    }
};

// Runs on a QCoreApplication: the network code needs an event loop but no display.
QTEST_GUILESS_MAIN(TestPhoneNotices)
#include "test_phone_notices.moc"
