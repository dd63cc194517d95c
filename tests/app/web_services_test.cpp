// Guards the news, update check and chat messages against a web server on the loopback that sees
// every request exactly as sent: news asked at most every three days, an announcement shown once,
// other products' news left out, the connection problem reported once a run, updates judged by real
// calendar days, message texts arriving as typed, and failures reported without the bot's token.
#include "app/settings_file.h"
#include "app/web_services.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/hang_limit.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qv::WebServices;
using qv::test::FakeHttpServer;
using qv::test::kHangLimitMs;

// Qt allows one application object per process, so every fixture shares this one. QCoreApplication
// keeps references to argc and argv, which is why both are static. The object is never deleted and
// so outlives all the tests.
QCoreApplication& coreApp() {
    static int argc = 1;
    static char name[] = "web_services_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// Stands in for the dialogs and the browser: each call is recorded and returns at once, so no test
// waits for a user. Tests compare the lists and clear them between cases.
class FakeUi : public qv::WebServicesUi {
public:
    void showMessage(const QString& text) override { messages << text; }
    bool askYesNo(const QString& question) override {
        questions << question;
        return yes;
    }
    void openUrl(const QUrl& url) override { opened << url; }

    QStringList messages;
    QStringList questions;
    QList<QUrl> opened;
    // The answer given to every question; a test sets it to false to play a user who declines.
    bool yes = true;
};

// The news file of one announcement, with the byte the reader drops at the end.
QByteArray news(int number, const QByteArray& software, const QByteArray& text) {
    // For example, news(5, "", "once") gives "number>>5<<software>><<text>>once<<" and a line
    // feed. An empty software field addresses every product.
    return "number>>" + QByteArray::number(number) + "<<software>>" + software + "<<text>>" + text + "<<\n";
}

// A fixed day handed to CheckNews, so the results do not depend on the computer's clock.
const QDate Today(2025, 3, 10);

// Gives each test its own server, settings file and recording user interface. The helpers turn the
// signal-driven calls of WebServices into plain calls that return the signal's first argument.
class WebServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.ServerAddress = server_.base();
        settings_.ChatApiAddress = server_.base() + "/api";
        settings_.ChatBotToken = "123456:SECRET-token_x";
        settings_.ChatId = "-1009";
        // Some tests change settings_ after this point and expect the service to follow, so the
        // service has to keep working with this very object.
        services_ = std::make_unique<WebServices>(settings_, settingsPath(), "quarvelin/test", ui_);
        services_->programName = "quarvelin";
    }

    QString settingsPath() const { return dir_.filePath("quarvelin.in"); }
    // The SettingsFile lives only for this call, so the test holds no settings file open when the
    // service reads or writes its own.
    void store(const QString& key, const QVariant& value) {
        qv::SettingsFile file(qv::SettingsFile::Access::Write, settingsPath());
        file.ini().setValue(key, value);
    }
    int stored(const QString& key) {
        qv::SettingsFile file(qv::SettingsFile::Access::Read, settingsPath());
        // A missing key reads as -1, which no test stores, so it cannot be confused with a stored
        // 0.
        return file.readInt(key, -1);
    }
    // Runs the action and returns the arguments of the first signal it causes. If none arrives
    // within the limit the test fails here, and the empty list makes the callers' value(0) convert
    // to false or 0.
    template <class Signal> QList<QVariant> run(Signal signal, const std::function<void()>& action) {
        // The spy must exist before the action runs, because a signal emitted during the call
        // would otherwise be missed.
        QSignalSpy spy(services_.get(), signal);
        action();
        // Waiting is right only while nothing has arrived: wait() looks for a further signal, so
        // after one emitted during the action it would run into the time limit.
        if (spy.isEmpty()) {
            EXPECT_TRUE(spy.wait(kHangLimitMs));
        }
        return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
    }
    bool checkNews(const QDate& today) {
        return run(&WebServices::newsChecked, [&] { services_->CheckNews(today); }).value(0).toBool();
    }
    // The result is 1 if the server's file is of a later day than programDate, and 0 if it is not
    // or if no date could be had.
    int checkForUpdates(const QDateTime& programDate) {
        return run(&WebServices::updateChecked, [&] {
                   services_->CheckForUpdates(server_.base() + "/wfiles/Quarvelin.zip", programDate);
               })
            .value(0)
            .toInt();
    }
    bool send(const QStringList& lines) {
        return run(&WebServices::messageSent, [&] { services_->SendChatLines(lines); }).value(0).toBool();
    }

    // The application comes first: sockets made before it never hear from the event loop.
    QCoreApplication& app_ = coreApp();
    QTemporaryDir dir_;
    FakeHttpServer server_;
    qv::AppSettings settings_;
    FakeUi ui_;
    // Declared last and so destroyed first, while the settings and the user interface it was given
    // still exist.
    std::unique_ptr<WebServices> services_;
};

// No answer is queued, so the server replies 404 to each request and every check returns false;
// whether the service asked shows only in the request count and the stored date.
TEST_F(WebServicesTest, NewsIsAskedAtMostEveryThreeDays) {
    struct Case {
        const char* name;
        qint64 daysSinceLastCheck;
        bool asked;
    };
    // The limit is inclusive: with today as Julian day 2460745, a stored 2460743 is too recent and
    // 2460742 is due. With -30 the stored day lies in the future, and it must count as due, or
    // checks would stop until the clock caught up.
    const Case cases[] = {
        {"same day", 0, false},
        {"next day", 1, false},
        {"two days", 2, false},
        {"three days", 3, true},
        {"a clock set back", -30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.requests.clear();
        store("news/date1", Today.toJulianDay() - c.daysSinceLastCheck);
        EXPECT_FALSE(checkNews(Today));
        EXPECT_EQ(server_.requests.size(), c.asked ? 1 : 0);
        // A check that asked counts from today, whether or not its download succeeded.
        EXPECT_EQ(stored("news/date1"), c.asked ? Today.toJulianDay() : Today.toJulianDay() - c.daysSinceLastCheck);
    }
    // Stops the test here if nothing was asked, since last() needs a non-empty list.
    ASSERT_FALSE(server_.requests.isEmpty());
    const FakeHttpServer::Request& r = server_.requests.last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/wfiles/raznoe/news.txt");
    EXPECT_EQ(r.headers["user-agent"], "quarvelin/test");
    EXPECT_EQ(r.headers["cache-control"], "no-cache");
    EXPECT_TRUE(ui_.messages.isEmpty()) << "a 404 is not a connection problem";
}

TEST_F(WebServicesTest, AnAnnouncementIsShownOnceAndForThisProductOnly) {
    struct Case {
        const char* name;
        int storedNumber;
        int number;
        QByteArray software;
        QString program;
        bool shown;
    };
    // A product name holds an announcement back only if it carries the maker's mark and differs
    // from programName: "other" is shown to quarvelin, "vurn2d" is not. Upper and lower case do
    // not matter, as "Vurn3D" matches "vurn3d".
    const Case cases[] = {
        {"the same number again", 12, 12, "", "quarvelin", false},
        {"an older number", 12, 11, "", "quarvelin", false},
        {"a new number for every product", 12, 13, "", "quarvelin", true},
        {"a product name without the maker's mark", 0, 1, "other", "quarvelin", true},
        {"another product of the maker", 0, 1, "vurn2d", "quarvelin", false},
        {"this product of the maker", 0, 1, "Vurn3D", "vurn3d", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.messages.clear();
        // Day 0 is long past, so the check is always due and only the number and the product
        // decide.
        store("news/date1", 0);
        store("news/number", c.storedNumber);
        services_->programName = c.program;
        server_.answers.push_back({200, news(c.number, c.software, "New version|see the web page"), {}});
        EXPECT_EQ(checkNews(Today), c.shown);
        // The bar in the news text stands for a line break and is replaced before the text is
        // shown.
        EXPECT_EQ(ui_.messages, c.shown ? QStringList{"New version\nsee the web page"} : QStringList{});
        // The number is stored only with an announcement that was shown; one for another product
        // leaves the old number in place.
        EXPECT_EQ(stored("news/number"), c.shown ? c.number : c.storedNumber);
    }
    // Shown once: three days later the same announcement is not shown again.
    store("news/date1", 0);
    store("news/number", 0);
    services_->programName = "quarvelin";
    server_.answers.push_back({200, news(5, "", "once"), {}});
    server_.answers.push_back({200, news(5, "", "once"), {}});
    EXPECT_TRUE(checkNews(Today));
    // The first check stored Today, so three days later the service does ask again; it is the
    // stored number 5 that keeps the second answer from being shown.
    EXPECT_FALSE(checkNews(Today.addDays(3)));
    // Each of the six cases and both later checks must have reached the server; otherwise a "not
    // shown" could merely mean "not asked".
    EXPECT_EQ(server_.requests.size(), static_cast<qsizetype>(std::size(cases)) + 2);
}

TEST_F(WebServicesTest, NewsFieldsEndAtTheirMarkAtTheLimitOrBeforeTheLastCharacter) {
    const QString longText = "text>>" + QString(2500, 'x') + "<<!";
    struct Case {
        QString text, tag, value;
    };
    // A missing tag and an empty field both give an empty string. Bars are still in the value
    // here. A field without an end mark loses its last character, and 2500 letters are cut to
    // 2000.
    const Case cases[] = {
        {"number>>12<<software>><<text>>a|b<<.", "number>>", "12"},
        {"number>>12<<software>><<text>>a|b<<.", "software>>", ""},
        {"number>>12<<software>><<text>>a|b<<.", "text>>", "a|b"},
        {"number>>12<<", "software>>", ""},     // no such tag
        {"text>>no end mark", "text>>", "no end mar"}, // the last character is never taken
        {longText, "text>>", QString(2000, 'x')},
        {"number>>7 and 8<<number>>9<<.", "number>>", "7 and 8"}, // the first occurrence
    };
    for (const Case& c : cases) EXPECT_EQ(qv::ExtractNewsField(c.text, c.tag), c.value) << c.text.left(40).toStdString();
}

TEST_F(WebServicesTest, TheConnectionProblemIsReportedOnceARun) {
    // With the server closed the connection itself fails, unlike a 404, where a server did answer.
    server_.close();
    store("news/date1", 0);
    EXPECT_FALSE(checkNews(Today));
    EXPECT_EQ(ui_.messages, QStringList{"Problem with connection to server"});
    EXPECT_FALSE(services_->ReportConnectionProblem);

    // ok starts as true so that the later check proves the callback reported the failure.
    bool finished = false, ok = true;
    services_->DownloadToStream(server_.base() + "/x.txt", true, [&](bool result, const QByteArray&) {
        ok = result;
        finished = true;
    });
    // The callback comes from the event loop, which qWaitFor keeps running until the flag is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kHangLimitMs));
    EXPECT_FALSE(ok);
    // The second download failed as well, yet added no message, because the first failure had
    // cleared ReportConnectionProblem.
    EXPECT_EQ(ui_.messages.size(), 1);
}

TEST_F(WebServicesTest, DownloadsAskForTextFilesAndRefuseOtherAnswers) {
    struct Case {
        const char* name;
        QString path;
        FakeHttpServer::Answer answer;
        QByteArray target;
        bool ok;
    };
    // A name ending in .dat is requested as .txt. The last answer is 2 MiB, above the size the
    // service accepts, so it fails in spite of its status 200.
    const Case cases[] = {
        {"a text file", "/files/a.txt", {200, "abc", {}}, "/files/a.txt", true},
        {"a data file is kept as text", "/files/b.dat", {200, "abc", {}}, "/files/b.txt", true},
        {"not found", "/files/c.txt", {404, "no", {}}, "/files/c.txt", false},
        {"larger than any answer we read", "/files/d.txt", {200, QByteArray(2 << 20, 'n'), {}}, "/files/d.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.answers.push_back(c.answer);
        bool finished = false, ok = false;
        QByteArray body;
        services_->DownloadToStream(server_.base() + c.path, true, [&](bool result, const QByteArray& bytes) {
            ok = result;
            body = bytes;
            finished = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kHangLimitMs));
        EXPECT_EQ(ok, c.ok);
        // A failed download hands over no bytes, not even the body that came with the 404.
        EXPECT_EQ(body, c.ok ? c.answer.body : QByteArray());
        EXPECT_EQ(server_.requests.last().target, c.target);
    }
    EXPECT_TRUE(ui_.messages.isEmpty());
}

TEST_F(WebServicesTest, OnlyHttpsLeavesThisComputer) {
    struct Case {
        QString address;
        bool taken;
    };
    // Plain http is accepted only for the loopback, by name or by IPv4 or IPv6 address and with or
    // without a port. An address without a scheme is refused like an empty one.
    const Case cases[] = {
        {"https://example.org/wfiles", true},  {"http://127.0.0.1:8080/x", true}, {"http://localhost/x", true},
        {"http://[::1]:81/x", true},           {"http://example.org/x", false},   {"ftp://example.org/x", false},
        {"example.org", false},                {"", false},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(qv::RequestUrl(c.address, &why).has_value(), c.taken) << c.address.toStdString();
        // The reason is filled in exactly when the address is refused.
        EXPECT_EQ(why.isEmpty(), c.taken);
    }
    settings_.ServerAddress = "http://example.org";
    store("news/date1", 0);
    EXPECT_FALSE(checkNews(Today));
    // The refusal has its own message naming the full address, so it is not mistaken for a
    // connection problem.
    EXPECT_EQ(ui_.messages, QStringList{"Only https:// addresses are used: http://example.org/wfiles/raznoe/news.txt"});
}

TEST_F(WebServicesTest, UpdatesAreJudgedByCalendarDaysOfLastModified) {
    struct Case {
        const char* name;
        QDate program;
        QByteArray lastModified;
        int result;
        QString message;
    };
    // From 31 January to 1 February the day of the month falls from 31 to 1, so comparing days
    // alone would call the server's file older. The message writes month and day without leading
    // zeros.
    const Case cases[] = {
        {"newer on the server", {2025, 3, 1}, "Sun, 02 Mar 2025 12:00:00 GMT", 1, {}},
        {"31 January before 1 February", {2025, 1, 31}, "Sat, 01 Feb 2025 12:00:00 GMT", 1, {}},
        {"the same day", {2025, 2, 1}, "Sat, 01 Feb 2025 12:00:00 GMT", 0, "Last version : 2025 2 1"},
        {"older on the server", {2025, 2, 1}, "Fri, 31 Jan 2025 12:00:00 GMT", 0, "Last version : 2025 1 31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.messages.clear();
        ui_.questions.clear();
        ui_.opened.clear();
        server_.answers.push_back({200, {}, {{"Last-Modified", c.lastModified}}});
        // Noon is far from midnight on both sides, so a time zone shift of less than twelve hours
        // does not change the calendar day.
        EXPECT_EQ(checkForUpdates(QDateTime(c.program, QTime(12, 0))), c.result);
        // HEAD fetches only the headers, which is enough to read the date without loading the
        // archive.
        EXPECT_EQ(server_.requests.last().method, "HEAD");
        EXPECT_EQ(server_.requests.last().target, "/wfiles/Quarvelin.zip");
        EXPECT_EQ(ui_.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(ui_.questions.size(), c.result);
        // Yes only opens the download address in the browser.
        EXPECT_EQ(ui_.opened.size(), c.result);
        if (c.result) {
            EXPECT_EQ(ui_.opened.first(), QUrl(server_.base() + "/wfiles/Quarvelin.zip"));
        }
    }
    // No usable date or no file: nothing is shown.
    ui_.messages.clear();
    server_.answers.push_back({200, {}, {}});
    server_.answers.push_back({404, {}, {{"Last-Modified", "Sun, 02 Mar 2025 12:00:00 GMT"}}});
    // A program of 2020 is older than the date sent with the 404, so a result of 0 shows that the
    // date of a failed answer is not used.
    EXPECT_EQ(checkForUpdates(QDateTime(QDate(2020, 1, 1), QTime(12, 0))), 0);
    EXPECT_EQ(checkForUpdates(QDateTime(QDate(2020, 1, 1), QTime(12, 0))), 0);
    EXPECT_TRUE(ui_.messages.isEmpty());
    // "No" leaves the browser closed.
    ui_.yes = false;
    server_.answers.push_back({200, {}, {{"Last-Modified", "Sun, 02 Mar 2025 12:00:00 GMT"}}});
    // The result tells that a newer file exists, not what the user chose, so it stays 1 after a
    // "No".
    EXPECT_EQ(checkForUpdates(QDateTime(QDate(2020, 1, 1), QTime(12, 0))), 1);
    EXPECT_TRUE(ui_.opened.isEmpty());
}

TEST_F(WebServicesTest, MessageLinesArriveAsTypedAndInOrder) {
    // Each line holds characters that change meaning in a query unless escaped: & ends the
    // parameter, + reads as a space, # starts the fragment, and %41 would arrive as A. The last
    // line needs UTF-8.
    const QStringList lines{"quarvelin", "a&b c", "x+y=z #1", "100%41 done", "Grüße, Привет"};
    for (int i = 0; i < lines.size(); ++i) server_.answers.push_back({200, "{\"ok\":true}", {}});
    EXPECT_TRUE(send(lines));
    // Every line is a request of its own; the count must match before the loop uses it as an
    // index.
    ASSERT_EQ(server_.requests.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const FakeHttpServer::Request& r = server_.requests[i];
        EXPECT_EQ(r.path(), "/api/bot123456:SECRET-token_x/sendMessage");
        EXPECT_EQ(r.query("chat_id"), "-1009");
        EXPECT_EQ(QString::fromUtf8(r.query("text")), lines[i]);
        EXPECT_EQ(r.headers["user-agent"], "quarvelin/test");
    }
    EXPECT_TRUE(ui_.messages.isEmpty());
}

TEST_F(WebServicesTest, AFailedSendIsReportedWithoutTheToken) {
    struct Case {
        const char* name;
        std::deque<FakeHttpServer::Answer> answers;
        bool serverUp;
        qsizetype requests;
        QString message;
    };
    // Lines go out one after another: "one" is accepted, "two" gets the 500 and "three" is never
    // sent, hence two requests. The case without a server has to come last, because the closed
    // server is not opened again.
    const Case cases[] = {
        {"status 500 stops the rest", {{200, {}, {}}, {500, {}, {}}}, true, 2,
         "The message was not sent: the chat service answered with status 500"},
        {"no chat service", {}, false, 0, "The message was not sent: the chat service could not be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.messages.clear();
        server_.requests.clear();
        server_.answers = c.answers;
        if (!c.serverUp) server_.close();
        EXPECT_FALSE(send({"one", "two", "three"}));
        EXPECT_EQ(server_.requests.size(), c.requests);
        // The token is part of the request's path, so an error text quoting the address would
        // reveal it; the whole message is therefore compared.
        EXPECT_EQ(ui_.messages, QStringList{c.message});
    }
    for (const QString& m : ui_.messages) EXPECT_FALSE(m.contains("SECRET"));
}

TEST_F(WebServicesTest, ChatWithoutTokenOrWithAForeignTokenSendsNothing) {
    struct Case {
        const char* name;
        QString token, chatId;
        QString message;
    };
    const Case cases[] = {
        {"no token", "", "-1009", QString("The message was not sent: ") + qv::ChatNotConfiguredText},
        {"no chat id", "1:abc", "", QString("The message was not sent: ") + qv::ChatNotConfiguredText},
        // A token with path or query characters could send the request elsewhere.
        {"token with a path", "1:abc/../x?y", "-1", "The message was not sent: The chat-bot token in the settings file is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.messages.clear();
        settings_.ChatBotToken = c.token;
        settings_.ChatId = c.chatId;
        // chatConfigured() looks only for empty values, so the malformed token counts as
        // configured and is refused later, when sending.
        EXPECT_EQ(services_->chatConfigured(), !c.token.isEmpty() && !c.chatId.isEmpty());
        EXPECT_FALSE(send({"hello"}));
        EXPECT_EQ(ui_.messages, QStringList{c.message});
    }
    // The requests are not cleared between the cases, so this covers all three of them.
    EXPECT_TRUE(server_.requests.isEmpty());
}

TEST(WebMessages, EmailAndLinesOfAMessage) {
    EXPECT_FALSE(qv::IsEmailAcceptable("@"));
    EXPECT_FALSE(qv::IsEmailAcceptable("name.example.org"));
    EXPECT_TRUE(qv::IsEmailAcceptable("a@b.c"));
    qv::MessagingEdits edits{"Ann", "", "ann@example.org"};
    // The empty middle field and the empty line are left out and the carriage return is dropped,
    // but a line of two blanks is kept as typed.
    EXPECT_EQ(qv::ChatLinesOfMessage("quarvelin", edits, "first\r\n\n  \nlast"),
              (QStringList{"quarvelin", "Ann", "ann@example.org", "first", "  ", "last"}));
}

} // namespace
