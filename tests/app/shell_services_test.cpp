// Guards the web services and small windows as a user reaches them in the main window: the Help
// menu's items and order, hints shown by a right click, news at start from a server, the server
// choice written at close, the update check, "Send message to us" with its refusals and failures,
// project information with its generated survey text, the "zipped" box of the save dialog,
// "Output settings" and a video of the 3D view recorded from the window.
#include "app/project_summary.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/buffer_sections_dialog.h"
#include "app/ui/survey_layout_window.h"
#include "app/ui/help_info_window.h"
#include "app/ui/send_message_dialog.h"
#include "app/ui/project_information_dialog.h"
#include "app/ui/picture_settings_dialog.h"
#include "app/ui/surfer_slices_dialog.h"
#include "app/ui/record_video_window.h"
#include "app/ui/picture_corners_dialog.h"
#include "app/web_services.h"
#include "layout/utm.h"
#include "tests/app/gui_test_support.h"
#include "tests/app/url_catcher.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/ini_text.h"
#include "tests/support/event_settle.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/ffprobe.h"
#include "tests/support/hang_limit.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

using test::FakeHttpServer;
using test::kHangLimitMs;
using test::readIniText;
using test::Example;
using test::UrlCatcher;

/// Runs `act` on the modal dialog of type T as soon as it is shown (a modal dialog blocks its caller).
/// The watcher ends after one dialog; deleting it ends it earlier.
template <class T> QTimer* whenShown(std::function<void(T*)> act) {
    // The timer has no parent, so its life ends in the deferred deletion below or in a caller's
    // delete. Being also the context of its own connection, it takes the stored `act` with it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // The cast gives null both when no modal dialog is up and when one of another type is in
        // front; polling then goes on to the next tick.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer stops before `act` runs because `act` may spin the event loop with clicks
            // or popups, and another tick would then run it again on the same dialog. Deletion is
            // deferred because this code still runs inside the timer's own signal.
            timer->deleteLater();
            timer->stop();
            act(dialog);
        }
    });
    // Call this before the trigger that opens the dialog: exec() blocks the caller, and the ticks
    // then arrive through the dialog's own event loop.
    timer->start(5);
    return timer;
}

/// Main windows that take the proposed survey lines and mesh, with a web server on the loopback.
class ShellServicesTest : public test::MainWindowTest {
protected:
    // Tests call this before they make the window that should start from the text. The folder may
    // not exist yet, so it is made first.
    void writeSettings(const QByteArray& text) {
        QDir().mkpath(QFileInfo(home_.settingsFile()).absolutePath());
        test::writeText(home_.settingsFile(), text);
    }
    // The program server and the chat service share one fake server, so both kinds of request land
    // in the same list. News are switched off, or the request at start would use up the first
    // queued answer and shift the rest.
    QByteArray serverSettings() const {
        return "[common]\nserver=" + server_.base().toUtf8() + "\n[messaging]\nbotapi=" + server_.base().toUtf8() +
               "\nbottoken=42:TOKEN\nchatid=7\n[news]\nshow=0\n";
    }
    // ASSERT macros cannot be used in a function that returns a value, so a missing name is
    // recorded as a failure and null goes back to the caller.
    template <class T> static T* child(QObject& w, const char* name) {
        T* found = w.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QStringList captions(QMenu* menu) {
        QStringList out;
        // Separators are listed as "-" so that their places count in the compared order too.
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
        return out;
    }

    // The application comes first: sockets made before it never hear from the event loop.
    QApplication& app_ = test::guiApp();
    // Members are built in the order of declaration, so this one has to stay below `app_`.
    FakeHttpServer server_;
};

TEST_F(ShellServicesTest, HelpMenuItemsInTheirOrderAndHintsByRightClick) {
    auto w = makeWindow();
    auto* help = child<QMenu>(*w, "Help1");
    EXPECT_EQ(captions(help), (QStringList{"About", "Manual", "Server", "Check for updates ", "Restart library",
                                           "Bing maps api_key", "Show news", "Send message to us"}));
    EXPECT_EQ(child<QLabel>(*w, "StatusBar1Panel3")->text(), "Use right click on mainmenu for hints");

    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    auto* item = child<QAction>(*w, "Showprogress1");
    SetMenuHint(item, "Line search|used with|Occam");
    // The spy is set before the menu opens, so a trigger from any of the right clicks below would
    // be counted.
    QSignalSpy triggered(item, &QAction::triggered);
    auto* inversion = child<QMenu>(*w, "Inversion1");
    inversion->popup(w->mapToGlobal(QPoint(20, 20)));
    // The menu has to be on screen before the clicks, which aim at the centre of the item's
    // rectangle in the menu's own coordinates.
    ASSERT_TRUE(test::waitForExposed(inversion));
    struct Case {
        QString hint, shown;
    };
    // Both "|" and "!" turn into blanks, and a run of blanks shrinks to one: "Two  blanks!and
    // more" shows as "Two blanks and more".
    const Case cases[] = {{"Line search|used with|Occam", "Line search used with Occam"},
                          {"Two  blanks!and   more", "Two blanks and more"}};
    for (const Case& c : cases) {
        SetMenuHint(item, c.hint);
        QTest::mouseClick(inversion, Qt::RightButton, {}, inversion->actionGeometry(item).center());
        EXPECT_TRUE(w->hlpfrm()->isVisible());
        EXPECT_EQ(w->hlpfrm()->RichEdit1->toPlainText(), c.shown);
    }
    // The right click neither runs the item nor closes its menu.
    EXPECT_TRUE(triggered.isEmpty());
    EXPECT_TRUE(inversion->isVisible());
    inversion->close();
    // Separators at the ends are not trimmed: the leading "|" gives one blank, "!!" shrinks to one
    // between a and b, and the last "|" gives one more.
    EXPECT_EQ(MenuHintText("|a!!b|"), " a b ");
}

TEST_F(ShellServicesTest, NewsComesFromTheServerAfterStartAndShowNewsSwitchesIt) {
    // No [news] section is written, so this start also covers the default, in which news are shown
    // and no number has been seen.
    writeSettings("[common]\nserver=" + server_.base().toUtf8() + "\n");
    // Fields have the form name>>value<<. The "|" inside the text becomes a line break in the
    // message, and the number 3 ends up in the settings file.
    server_.answers.push_back({200, "number>>3<<software>><<text>>Version 2|is out<<\n", {}});
    auto w = makeWindow();
    // The window is up before the news come.
    EXPECT_TRUE(server_.requests.isEmpty());
    // The wait runs the event loop, which the request needs to go out and be answered. The message
    // is recorded in `prompts_`, so no real box blocks the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts_.messages.isEmpty(); }, kHangLimitMs));
    EXPECT_EQ(prompts_.messages, QStringList{"Version 2\nis out"});
    EXPECT_EQ(server_.requests.value(0).target, "/wfiles/raznoe/news.txt");
    EXPECT_TRUE(server_.requests.value(0).headers["user-agent"].startsWith("quarvelin/"));
    EXPECT_EQ(readIniText(home_.settingsFile())["news"]["number"], "3");

    auto* show = child<QAction>(*w, "Shownews1");
    // The signal stands in for opening the menu, so that the check mark is up to date before it is
    // read.
    emit child<QMenu>(*w, "Help1")->aboutToShow();
    EXPECT_TRUE(show->isChecked());
    show->trigger();
    EXPECT_FALSE(show->isChecked());
    // Written at once, not at close.
    EXPECT_EQ(readIniText(home_.settingsFile())["news"]["show"], "0");
    // The first window ends before the file is written again, so nothing it might still save can
    // replace the new text.
    w.reset();

    // Switched off, the next start asks nothing.
    writeSettings("[common]\nserver=" + server_.base().toUtf8() + "\n[news]\nshow=0\n");
    auto again = makeWindow();
    // An absent request cannot be waited for, so the posted events are drained instead. The count
    // then has to stay at the one request of the first window.
    ASSERT_TRUE(test::settlePostedEvents());
    EXPECT_EQ(server_.requests.size(), 1);
}

TEST_F(ShellServicesTest, TheChosenServerIsWrittenAtClose) {
    // `server` names the current choice, while `server1` and `server2` fill the submenu. The
    // address given under both `server` and `server1` is listed once.
    writeSettings("[common]\nserver=https://a.example.org\nserver1=https://a.example.org\nserver2=https://b.example.org\n"
                  "[news]\nshow=0\n");
    auto w = makeWindow();
    auto* servers = child<QMenu>(*w, "Server1");
    emit servers->aboutToShow();
    ASSERT_EQ(captions(servers), (QStringList{"https://a.example.org", "https://b.example.org"}));
    EXPECT_TRUE(servers->actions()[0]->isChecked());
    servers->actions()[1]->trigger();
    // The signal is sent again to bring the check marks up to date. The actions are fetched afresh
    // afterwards and not kept from before, so the test also holds if the submenu is refilled.
    emit servers->aboutToShow();
    EXPECT_TRUE(servers->actions()[1]->isChecked());
    EXPECT_FALSE(servers->actions()[0]->isChecked());
    ASSERT_TRUE(w->close());
    EXPECT_EQ(readIniText(home_.settingsFile())["common"]["server"], "https://b.example.org");

    // Without configured servers the submenu says so.
    writeSettings("[news]\nshow=0\n");
    auto bare = makeWindow();
    auto* none = child<QMenu>(*bare, "Server1");
    ASSERT_EQ(captions(none), QStringList{"No server configured"});
    EXPECT_FALSE(none->actions()[0]->isEnabled());
}

TEST_F(ShellServicesTest, CheckForUpdatesAsksTheServerAndOpensOnlyTheDownloadPage) {
    writeSettings("[news]\nshow=0\n");
    auto unconfigured = makeWindow();
    // The refusal comes while the trigger runs, before any request, so the message can be checked
    // without waiting.
    child<QAction>(*unconfigured, "Checkforupdates1")->trigger();
    EXPECT_EQ(prompts_.messages, QStringList{ServerNotConfiguredText});
    unconfigured.reset();

    writeSettings(serverSettings());
    auto w = makeWindow();
    UrlCatcher catcher;
    // The handler takes http links away from the desktop, so no browser opens. Qt keeps the
    // pointer to the local catcher, which is why the handler is unset before the test ends.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    struct Case {
        QByteArray lastModified;
        int result;
    };
    // The program file was built just now: an old download is older, one dated next year newer.
    const QByteArray nextYear = QLocale::c()
                                    .toString(QDateTime::currentDateTimeUtc().addYears(1), "ddd, dd MMM yyyy hh:mm:ss")
                                    .toUtf8() +
                                " GMT";
    const Case cases[] = {{"Fri, 31 Jan 2020 12:00:00 GMT", 0}, {nextYear, 1}};
    for (const Case& c : cases) {
        prompts_.messages.clear();
        // Yes stands ready in both cases. The single address found in the catcher after the loop
        // thus shows that the old date opened nothing.
        prompts_.answers = {UserPrompts::Answer::Yes};
        server_.answers.push_back({200, {}, {{"Last-Modified", c.lastModified}}});
        // The spy exists before the trigger, so an early signal cannot be missed.
        QSignalSpy done(&w->webServices(), &WebServices::updateChecked);
        child<QAction>(*w, "Checkforupdates1")->trigger();
        ASSERT_TRUE(done.wait(kHangLimitMs));
        EXPECT_EQ(done.first().value(0).toInt(), c.result);
        EXPECT_EQ(server_.requests.last().target, "/wfiles/Quarvelin.zip");
        if (c.result == 0) {
            // Month and day are written without leading zeros: 31 Jan 2020 gives "2020 1 31".
            EXPECT_EQ(prompts_.messages, QStringList{"Last version : 2020 1 31"});
        }
    }
    EXPECT_EQ(prompts_.questions.last(), "Would you like to download lastest version?");
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(server_.base() + "/wfiles/Quarvelin.zip")});
    QDesktopServices::unsetUrlHandler("http");
}

TEST_F(ShellServicesTest, SendMessageStoresTheEditsRefusesABadEmailAndReportsFailures) {
    writeSettings("[news]\nshow=0\n");
    auto unconfigured = makeWindow();
    child<QAction>(*unconfigured, "Sendmessagetous1")->trigger();
    EXPECT_EQ(prompts_.messages, QStringList{ChatNotConfiguredText});
    unconfigured.reset();

    writeSettings(serverSettings());
    auto w = makeWindow();
    // `press` chooses between the Send button and plain closing. `lines` holds the texts that must
    // reach the server, in order, and `messages` what the user is told.
    struct Case {
        const char* name;
        QString name_, company, email, text;
        bool press;
        std::deque<FakeHttpServer::Answer> answers;
        QStringList lines;
        QStringList messages;
    };
    const QString program = w->webServices().programName;
    // Each line goes out as a request of its own, and empty ones are skipped. "sent" has no
    // company and one blank line in its text, which leaves program, name, e-mail and two text
    // lines: five requests, hence five answers. In the last case the second request gets status
    // 500; it still counts as arrived, but nothing follows it.
    const Case cases[] = {
        {"an e-mail of @ alone", "Ann", "Geo Ltd", "@", "hello", true, {}, {}, {"No email!"}},
        {"closed without Send", "Ann", "Geo Ltd", "ann@geo.org", "hello", false, {}, {}, {}},
        {"sent", "Ann", "", "ann@geo.org", "a&b c\n\nsecond line", true,
         std::deque<FakeHttpServer::Answer>(5, {200, "{}", {}}), {program, "Ann", "ann@geo.org", "a&b c", "second line"}, {}},
        {"the chat service fails", "Ann", "", "ann@geo.org", "hello", true, {{200, {}, {}}, {500, {}, {}}},
         {program, "Ann"}, {"The message was not sent: the chat service answered with status 500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.messages.clear();
        server_.requests.clear();
        // The answers are replaced for each case, so none left over from the case before can be
        // used.
        server_.answers = c.answers;
        whenShown<Tmsjfrm>([&c](Tmsjfrm* dialog) {
            dialog->Edit1->setText(c.name_);
            dialog->Edit2->setText(c.company);
            dialog->Edit3->setText(c.email);
            dialog->Memo1->setPlainText(c.text);
            if (c.press)
                QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            else
                dialog->close();
        });
        QSignalSpy sent(&w->webServices(), &WebServices::messageSent);
        // The trigger returns once the dialog has closed, but the requests are still on their way
        // then. The signal awaited below also comes after a failure, as the last case relies on.
        child<QAction>(*w, "Sendmessagetous1")->trigger();
        if (!c.lines.isEmpty()) {
            ASSERT_TRUE(sent.wait(kHangLimitMs));
        }
        // The three edits are stored however the window closed.
        const MessagingEdits stored = ReadMessagingEdits(home_.settingsFile());
        EXPECT_EQ(stored.name, c.name_);
        EXPECT_EQ(stored.company, c.company);
        EXPECT_EQ(stored.email, c.email);
        QStringList arrived;
        // The text is compared after decoding, so "a&b c" arrives whole only if its "&" was
        // escaped in the query.
        for (const auto& r : server_.requests) arrived << QString::fromUtf8(r.query("text"));
        EXPECT_EQ(arrived, c.lines);
        EXPECT_EQ(prompts_.messages, c.messages);
    }
    // The next message starts from the stored edits.
    whenShown<Tmsjfrm>([](Tmsjfrm* dialog) {
        EXPECT_EQ(dialog->Edit1->text(), "Ann");
        EXPECT_EQ(dialog->Edit3->text(), "ann@geo.org");
        dialog->close();
    });
    child<QAction>(*w, "Sendmessagetous1")->trigger();
    // The list was last cleared at the start of the failing case, so its error text is searched
    // here: it may name the status but must not show the bot token.
    for (const QString& m : prompts_.messages) EXPECT_FALSE(m.contains("TOKEN"));
}

TEST_F(ShellServicesTest, ProjectInformationNeedsAMeshAndFillsAFreeLineWithTheSurvey) {
    writeSettings("[news]\nshow=0\n");
    auto w = makeWindow();
    auto* item = child<QAction>(*w, "Projectinformation1");
    // Second in "Options", after "Quality control module".
    EXPECT_EQ(child<QMenu>(*w, "Options1")->actions().value(1), item);
    bool shown = false;
    QTimer* watcher = whenShown<Tprjinf>([&](Tprjinf* dialog) {
        shown = true;
        dialog->close();
    });
    item->trigger();
    ASSERT_TRUE(test::settlePostedEvents());
    EXPECT_FALSE(shown) << "no mesh: nothing happens";
    // No dialog came, so this watcher is still polling. Left alive, it could close the next dialog
    // before the second watcher had done its work.
    delete watcher;

    ASSERT_TRUE(w->OpenDataFiles({Example})) << prompts_.messages.join('|').toStdString();
    ASSERT_FALSE(w->appState().model.ModelNodes.empty());
    w->appState().survey.ProjectTexts[0] = "Old company";
    const std::string summary = SurveySummaryText(w->appState().survey, w->appState().mesh);
    ASSERT_FALSE(summary.empty());
    whenShown<Tprjinf>([&](Tprjinf* dialog) {
        EXPECT_EQ(dialog->edits[0]->text(), "Old company");
        dialog->edits[0]->setText("Geo Ltd");
        // A right click on the second free line offers the generated texts for it.
        QLineEdit* line = dialog->edits[9];
        // The signal is emitted directly in place of a real click. The menu does not block, so its
        // items can be checked and triggered from here.
        emit line->customContextMenuRequested(QPoint(5, 5));
        EXPECT_TRUE(dialog->PopupMenu1->isVisible());
        EXPECT_TRUE(dialog->Geographyinfo1->isVisible());
        dialog->Surveyinfo1->trigger();
        dialog->PopupMenu1->close();
        dialog->close();
    });
    item->trigger();
    const arofstrM& texts = w->appState().survey.ProjectTexts;
    EXPECT_EQ(texts[0], "Geo Ltd");
    EXPECT_EQ(texts[9], summary);
    EXPECT_EQ(texts[8], "");
    EXPECT_TRUE(w->state().ProjectChanged);
}

// "Geography info" on a free line: without a map service a message says what is missing, nothing
// is sent and the line keeps its text; with one, the server is asked for the elevation and then
// the address of the electrodes' centre, and the line gets the place text.
TEST_F(ShellServicesTest, GeographyInfoAsksTheMapServiceForThePlaceOfTheElectrodes) {
    writeSettings("[news]\nshow=0\n");
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({Example})) << prompts_.messages.join('|').toStdString();
    prompts_.messages.clear();
    // Opens the dialog, puts `before` into the first free line, runs "Geography info" on it and
    // gives back what the line then holds. Capturing `after` by reference works because the
    // trigger does not return until the dialog has closed.
    auto geographyInto = [&](const QString& before) {
        QString after;
        whenShown<Tprjinf>([&](Tprjinf* dialog) {
            QLineEdit* line = dialog->edits[8];
            line->setText(before);
            emit line->customContextMenuRequested(QPoint(5, 5));
            EXPECT_TRUE(dialog->Geographyinfo1->isVisible());
            dialog->Geographyinfo1->trigger();
            dialog->PopupMenu1->close();
            // The text is read straight after the trigger, so both requests have to be finished by
            // the time the trigger returns.
            after = line->text();
            dialog->close();
        });
        child<QAction>(*w, "Projectinformation1")->trigger();
        return after;
    };

    EXPECT_EQ(geographyInto("Kept"), "Kept");
    EXPECT_TRUE(server_.requests.isEmpty());
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("Bing maps api_key")) << prompts_.messages[0].toStdString();

    // The service is set on the living window, so the second call must pick it up without a
    // restart.
    w->settings().MapServerAddress = server_.base();
    w->settings().MapServiceKey = "key_1";
    // Answers are handed out in the order of the requests, so the elevation has to stand before
    // the address.
    server_.answers = {{200, "<Response><ElevationData><Elevations><int>412</int></Elevations></ElevationData></Response>", {}},
                       {200,
                        "<Response><Location><Name>Hill</Name><Address><FormattedAddress>Main Street 1, Bergdorf"
                        "</FormattedAddress></Address></Location></Response>",
                        {}}};
    const QString place = geographyInto("Kept");
    EXPECT_TRUE(place.startsWith("Main Street 1, Bergdorf Lat/Lon: ")) << place.toStdString();
    EXPECT_TRUE(place.endsWith(" Elev: 412")) << place.toStdString();
    // The one message is still that of the first call; the successful call adds none.
    EXPECT_EQ(prompts_.messages.size(), 1);
    ASSERT_EQ(server_.requests.size(), 2);
    // The one point asked for is the mean of the electrodes, in the project's zone.
    double x = 0, y = 0;
    for (const elec& e : w->appState().survey.Electrodes) {
        x += e.x;
        y += e.y;
    }
    const double n = static_cast<double>(w->appState().survey.Electrodes.size());
    // The northing goes in before the easting, and the result carries latitude in `re` and
    // longitude in `im`, the order of the two numbers in `points`. The tolerance of 1e-6 degrees
    // is about 0.1 m on the ground.
    const complex centre = UTMToLatLon(w->appState().project.UtmZone, y / n, x / n);
    const QList<QByteArray> asked = server_.requests[0].query("points").split(',');
    ASSERT_EQ(asked.size(), 2);
    EXPECT_NEAR(asked[0].toDouble(), centre.re, 1e-6);
    EXPECT_NEAR(asked[1].toDouble(), centre.im, 1e-6);
    EXPECT_EQ(server_.requests[0].query("key"), "key_1");
    EXPECT_TRUE(server_.requests[1].path().startsWith("/REST/v1/Locations/"));
    EXPECT_EQ(server_.requests[1].query("key"), "key_1");
}

TEST_F(ShellServicesTest, ZippedBoxShowsForProjectTypesAndCompressesTheProject) {
    writeSettings("[news]\nshow=0\n");
    auto w = makeWindow();
    struct Step {
        int key;
        const char* type;
        bool visible;
    };
    // Key 0 means no key press, so the first row checks the state in which the dialog opens. The
    // later keys walk the list from there, and Home ends on a project type, so the box is visible
    // again when it is ticked.
    const Step steps[] = {{0, "Project file [*.w3d] (*.w3d)", true},
                          {Qt::Key_Down, "Project with calculated [*.w3d] (*.w3d)", true},
                          {Qt::Key_Down, "Observed[*.w3d] (*.w3d)", false},
                          {Qt::Key_Down, "Calculated data [*.w3d] (*.w3d)", false},
                          {Qt::Key_Up, "Observed[*.w3d] (*.w3d)", false},
                          {Qt::Key_Home, "Project file [*.w3d] (*.w3d)", true}};
    const QString target = home_.filePath("zipped.w3d");
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* box = dialog->findChild<QCheckBox*>("chb");
        ASSERT_TRUE(types && box);
        EXPECT_EQ(box->text(), "zipped");
        for (const Step& s : steps) {
            if (s.key) QTest::keyClick(types, Qt::Key(s.key));
            EXPECT_EQ(types->currentText(), s.type);
            EXPECT_EQ(box->isVisible(), s.visible) << s.type;
        }
        box->setChecked(true);
        dialog->selectFile(target);
        // QFileDialog makes accept() protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    int filterIndex = 1;
    EXPECT_EQ(w->saveDialog(filterIndex), target);
    EXPECT_TRUE(w->saveZipped());

    // The project writer reads the box: the project goes compressed to ".ww3d".
    ASSERT_TRUE(w->OpenDataFiles({Example}));
    // The real dialog is replaced for the save itself, while the ticked box is still remembered
    // from the dialog above.
    w->saveDialog = [&](int& index) {
        index = 1;
        return target;
    };
    ASSERT_TRUE(w->SpeedButton3Click(1));
    QFile zipped(home_.filePath("zipped.ww3d"));
    ASSERT_TRUE(zipped.open(QIODevice::ReadOnly));
    // 0x78 is the usual first byte of a zlib stream: deflate with a 32 KB window.
    EXPECT_EQ(static_cast<unsigned char>(zipped.read(1).at(0)), 0x78) << "a zlib stream";
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ShellServicesTest, OutputSettingsAndAVideoOfTheWindowFromImportExport) {
    writeSettings("[news]\nshow=0\n");
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    ASSERT_TRUE(w->OpenDataFiles({Example}));
    auto* importExport = child<QMenu>(*w, "ImportExport1");
    EXPECT_EQ(captions(importExport),
              (QStringList{"Background 2D", "Background 3D", "Build-in mod3d", "Export mod3d", "Build-in mod2d's",
                           "Export mod2d", "Export line to w2d", "Plot MOD2D model", "Create video", "Save rotations",
                           "Save slides", "Save 3D image", "Output settings", "Export to Paraview", "Draw to surfer",
                           "Draw to voxler", "Windows path of the export folder"}));

    PictureSettings seen;
    whenShown<Tprntset>([&](Tprntset* dialog) {
        // The settings are copied before the click, which ends the dialog.
        seen = dialog->settings();
        QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    child<QAction>(*w, "Outputsettings1")->trigger();
    EXPECT_EQ(seen.verticalScale, 20);
    EXPECT_EQ(seen.horizontalScale, 50);
    EXPECT_EQ(seen.resolution, 100);
    EXPECT_EQ(seen.fontSizeIncrease, 0);
    EXPECT_TRUE(seen.automatic);

    const QString movie = home_.filePath("Movie.avi");
    // A fixed file name replaces the file dialog, so "Create video" goes straight on to the
    // recording window.
    w->videoFileDialog = [&](const QString&) { return movie; };
    child<QAction>(*w, "Createvideo1")->trigger();
    Tvidfrm* video = w->vidfrm();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->windowTitle(), "Record video");
    video->abcToolbarButton1->click();
    ASSERT_TRUE(video->recording()) << prompts_.messages.join('|').toStdString();
    // Frames are taken while the event loop runs, so the test waits for three of them before it
    // stops the recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->frameCount() >= 3; }, kHangLimitMs));
    // A QPointer turns null when its window is deleted, which a plain pointer could not show.
    const QPointer<Tvidfrm> gone = video;
    video->abcToolbarButton1->click();
    // The count is read before the wait below, because the window is deleted while that wait runs
    // the event loop. The file is probed after that and must decode to just this many frames.
    const std::int64_t frames = video->frameCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, kHangLimitMs));
    EXPECT_EQ(w->vidfrm(), nullptr);
    const auto v = test::probeVideo(movie);
    ASSERT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.codecTag, "XVID");
    EXPECT_EQ(v.decodedFrames, frames);
    // The 3D view is recorded, at its size rounded down to even numbers.
    const Chart3D& chart = w->View3DChart();
    // Clearing the lowest bit rounds down to even: 641 becomes 640, and 480 stays as it is.
    EXPECT_EQ(v.width, chart.width() & ~1);
    EXPECT_EQ(v.height, chart.height() & ~1);
}

TEST_F(ShellServicesTest, TheSmallWindowsLiveWithTheMainWindow) {
    writeSettings("[news]\nshow=0\n");
    auto w = makeWindow();
    // The windows are asked for right after start, with no menu item used, so each accessor has to
    // give a window by itself.
    const std::pair<QWidget*, QString> windows[] = {
        {w->prntset(), "Picture settings"}, {w->bufffrm(), "Sections from buffer"}, {w->xyzrect(), "Corners"},
        {w->hlpfrm(), "Help info"},         {w->msjfrm(), "Send message "},         {w->prjinf(), "Project information"},
        {w->srffrm(), ""},                  {w->frm2dlines(), "Survey layout"},
    };
    for (const auto& [window, caption] : windows) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), caption);
        // Having the main window as parent makes Qt delete the small window together with it.
        EXPECT_EQ(window->parentWidget(), w.get());
    }
    // The casts bring the three different types to one pointer type, which a braced list in a
    // range loop needs.
    for (QWidget* onTop : {static_cast<QWidget*>(w->hlpfrm()), static_cast<QWidget*>(w->bufffrm()),
                           static_cast<QWidget*>(w->frm2dlines())})
        EXPECT_TRUE(onTop->windowFlags() & Qt::WindowStaysOnTopHint) << onTop->windowTitle().toStdString();
}

} // namespace
} // namespace qv

