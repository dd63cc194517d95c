#pragma once

// Shared pieces of the application-shell tests: one QApplication per test program, a scripted
// stand-in for the user, and a fresh per-test home for settings, runtime files and the engine log.

#include "app/ui/user_prompts.h"
#include "charts/ui/gl_format.h"
#include "tests/support/event_settle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qv::test {

inline QApplication& guiApp() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // As the program does: the 3D view's compatibility context is the default of every GL widget.
        QSurfaceFormat::setDefaultFormat(LegacyGlFormat());
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName("quarvelin");
        return a;
    }();
    return *app;
}

/// A left click where the pointer has first moved to, as a user's hand does it.
inline void clickOn(QWidget* target, QPoint at) {
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

/// In the shown menu `open`, opens the submenus `path` one in the other, moving the mouse to each
/// title and clicking it as a hand does; the last menu opened, or null with the failure recorded.
inline QMenu* openSubmenus(QMenu* open, const std::vector<const char*>& path) {
    if (!open || !waitForExposed(open)) {
        ADD_FAILURE() << "the menu is not shown";
        return nullptr;
    }
    for (const char* name : path) {
        auto* sub = open->findChild<QMenu*>(name);
        if (!sub || !open->actions().contains(sub->menuAction())) {
            ADD_FAILURE() << name << " is not in " << open->objectName().toStdString();
            return nullptr;
        }
        const QPoint at = open->actionGeometry(sub->menuAction()).center();
        QTest::mouseMove(open, at);
        QTest::mouseClick(open, Qt::LeftButton, {}, at);
        // The submenu opens on the menu's own timer, as it does under a hand.
        if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, kHangLimitMs) || !waitForExposed(sub)) {
            ADD_FAILURE() << name << " does not open";
            return nullptr;
        }
        open = sub;
    }
    return open;
}

/// Opens the menu `menuName` of `window`'s menu bar, then its submenus `path`, as `openSubmenus`.
inline QMenu* openMenu(QMainWindow& window, const char* menuName, const std::vector<const char*>& path = {}) {
    QMenuBar* bar = window.menuBar();
    auto* menu = window.findChild<QMenu*>(menuName);
    if (!menu || !bar->actions().contains(menu->menuAction())) {
        ADD_FAILURE() << menuName << " is not on the menu bar";
        return nullptr;
    }
    const QPoint title = bar->actionGeometry(menu->menuAction()).center();
    QTest::mouseMove(bar, title);
    QTest::mouseClick(bar, Qt::LeftButton, {}, title);
    return openSubmenus(menu, path);
}

/// Clicks the item `itemName` of `window` in the shown menu `open`, the mouse moved onto it first;
/// returns when the command has run.
inline void clickMenuItem(QWidget& window, QMenu* open, const char* itemName) {
    ASSERT_NE(open, nullptr);
    auto* command = window.findChild<QAction*>(itemName);
    ASSERT_TRUE(command && open->actions().contains(command)) << itemName;
    ASSERT_TRUE(command->isVisible() && command->isEnabled()) << itemName;
    const QPoint at = open->actionGeometry(command).center();
    QTest::mouseMove(open, at);
    QTest::mouseClick(open, Qt::LeftButton, {}, at);
    EXPECT_FALSE(open->isVisible());
}

/// The item `itemName` of the menu bar's `menuName` (in its submenus `path`), chosen with the mouse.
inline void chooseMenuItem(QMainWindow& window, const char* menuName, const char* itemName,
                           const std::vector<const char*>& path = {}) {
    clickMenuItem(window, openMenu(window, menuName, path), itemName);
}

/// Records every message and question and answers from a queue (Cancel / nothing when it is empty).
class FakePrompts : public UserPrompts {
public:
    void showMessage(const QString& text) override { messages << text; }
    Answer askYesNoCancel(const QString& question) override {
        questions << question;
        if (onQuestion) onQuestion(question);
        if (answers.empty()) return Answer::Cancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> askText(const QString& title, const QString& label, const QString& value, bool secret) override {
        questions << title;
        lastTextLabel = label;
        lastTextValue = value;
        lastTextSecret = secret;
        if (textAnswers.empty()) return textAnswer;
        const std::optional<QString> answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
    std::optional<int> askChoice(const QString& title, const QString& label, const QStringList& items) override {
        questions << title;
        lastChoiceLabel = label;
        lastChoiceItems = items;
        return choose ? choose(items) : std::nullopt;
    }

    QStringList messages;
    QStringList questions;
    std::deque<Answer> answers;
    /// Runs as each question is put, before it is answered: a test throws from it to stand for a
    /// failure inside the work that asked.
    std::function<void(const QString& question)> onQuestion;
    std::optional<QString> textAnswer;
    /// Answers to the next text questions in turn (nothing: cancelled); once used up, `textAnswer`.
    std::deque<std::optional<QString>> textAnswers;
    QString lastTextValue;
    QString lastTextLabel;
    bool lastTextSecret = false;
    /// Picks among the items of a choice; unset, every choice is cancelled.
    std::function<std::optional<int>(const QStringList& items)> choose;
    QString lastChoiceLabel;
    QStringList lastChoiceItems;
};

/// A fresh folder standing in for the user's home: XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into
/// it for as long as the object lives, and the fake engine logs its starts there.
class FreshHome {
public:
    FreshHome() {
        QDir(dir_.path()).mkpath("config");
        QDir(dir_.path()).mkpath("run");
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
        qputenv("QV_FAKE_ENGINE_LOG", engineLog().toUtf8());
        qputenv("QV_FAKE_ENGINE", "ok");
    }
    ~FreshHome() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "QV_FAKE_ENGINE_LOG", "QV_FAKE_ENGINE"})
            qunsetenv(name);
    }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    QString config() const { return dir_.filePath("config"); }
    QString runtime() const { return dir_.filePath("run"); }
    QString engineLog() const { return dir_.filePath("engine.log"); }
    QString settingsFile() const { return dir_.filePath("config/quarvelin/quarvelin.in"); }
    /// Creates an (empty) file in the home and returns its path.
    QString touch(const QString& name) const {
        QFile file(filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    }

private:
    QTemporaryDir dir_;
};

/// Answers the "Multi-files case" question, whenever it is shown, as a user does: the mouse onto
/// the button `caption`, then a click. `answered` counts the questions answered; `atQuestion`, if
/// given, runs once while the first question is on screen, before it is answered.
class MultiFilesAnswer : public QObject {
public:
    explicit MultiFilesAnswer(QString caption, std::function<void()> atQuestion = nullptr)
        : caption_(std::move(caption)), atQuestion_(std::move(atQuestion)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->windowTitle() != "Multi-files case") return;
            if (atQuestion_) std::exchange(atQuestion_, nullptr)();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == caption_) {
                    ++answered;
                    QTest::mouseMove(button);
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
        });
        timer_.start();
    }
    int answered = 0;

private:
    QString caption_;
    std::function<void()> atQuestion_;
    QTimer timer_;
};

} // namespace qv::test
