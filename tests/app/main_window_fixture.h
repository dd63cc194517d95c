#pragma once

// A test fixture with main windows that take the proposed survey lines and mesh: each window
// presses "Goto Interpretation mode" whenever its "Line settings" window is shown and "Apply and
// close" whenever its mesh constructor is shown, as a user who accepts both would. The windows run
// with the fake engine in a fresh home and answer through scripted prompts.

#include "app/ui/main_window.h"
#include "core/project_file.h"
#include "layout/ui/survey_lines_window.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "tests/app/gui_test_support.h"
#include "tests/support/event_settle.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv::test {

/// The example survey of the window tests.
inline const QString Example = QV_SOURCE_DIR "/examples/blocks3d.w3d";

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { guiApp(); }

    std::unique_ptr<TripMainForm> makeWindow() {
        TripMainFormOptions options;
        options.enginePath = QV_FAKE_ENGINE;
        options.prompts = &prompts_;
        auto w = std::make_unique<TripMainForm>(options);
        auto* timer = new QTimer(w.get());
        timer->setInterval(10);
        TripMainForm* raw = w.get();
        // Runs the test's script in "Line settings" and then presses "Goto Interpretation mode"
        // (unless the script closed it); presses "Apply and close" in the mesh constructor.
        QObject::connect(timer, &QTimer::timeout, raw, [this, raw] {
            TFormsurv* lines = raw->formsurv();
            if (lines->isVisible()) {
                ++lineWindowShown_;
                if (lineScript_) lineScript_(*lines);
                if (lines->isVisible()) QTest::mouseClick(lines->SpeedButton4, Qt::LeftButton);
                return;
            }
            if (!raw->mshfrm()->isVisible()) return;
            ++meshWindowShown_;
            QTest::mouseClick(raw->mshfrm()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        });
        timer->start();
        return w;
    }
    /// A shown window (1400 x 1000) that opened `file` without a message.
    std::unique_ptr<TripMainForm> openedWindow(const QString& file) {
        auto w = makeWindow();
        w->resize(1400, 1000);
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        EXPECT_TRUE(w->OpenDataFiles({file}));
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        return w;
    }
    /// Chooses the window's menu item `item` (by object name).
    static void trigger(TripMainForm& w, const char* item) {
        auto* action = w.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    /// The window's menu item and menu `name` (by object name).
    static QAction* item(TripMainForm& w, const char* name) {
        auto* a = w.findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    static QMenu* menu(TripMainForm& w, const char* name) {
        auto* m = w.findChild<QMenu*>(name);
        EXPECT_NE(m, nullptr) << name;
        return m;
    }
    QString writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    /// The window's whole project as the project file holds it.
    static std::vector<std::uint8_t> bytesOf(TripMainForm& w) {
        AppState& s = w.appState();
        return projectBytes({s.survey, s.mesh, s.model, s.view3d, s.project}, false);
    }

    FreshHome home_;
    FakePrompts prompts_;
    int meshWindowShown_ = 0;
    int lineWindowShown_ = 0;
    std::function<void(TFormsurv&)> lineScript_;
};

} // namespace qv::test
