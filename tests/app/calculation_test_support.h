#pragma once

// A fixture for the calculation commands clicked through the main window: the example survey in a
// fresh home, a window on a chosen engine whose line and mesh windows are accepted as they come and
// whose "Program setup" is handed to a script, and clicks on the main toolbar's buttons.

#include "app/ui/main_window.h"
#include "app/ui/program_setup_form.h"
#include "layout/ui/survey_lines_window.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "tests/app/gui_test_support.h"
#include "tests/support/event_settle.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv::test {

class CalculationTest : public ::testing::Test {
protected:
    void SetUp() override { guiApp(); }

    /// A shown window on `engine` that opens the example survey from "Open data".
    std::unique_ptr<TripMainForm> makeWindow(const QString& engine) {
        const QString file = home_.filePath("blocks3d.w3d");
        if (!QFile::exists(file)) {
            EXPECT_TRUE(QFile::copy(QString(QV_SOURCE_DIR) + "/examples/blocks3d.w3d", file));
        }
        TripMainFormOptions options;
        options.enginePath = engine;
        options.prompts = &prompts_;
        auto w = std::make_unique<TripMainForm>(options);
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        driveWindows(*w);
        w->openDialog = [file](int&) { return QStringList{file}; };
        return w;
    }

    /// The tool button of the main toolbar's action `name`.
    static QToolButton* toolButton(TripMainForm& w, const char* name) {
        auto* bar = w.findChild<QToolBar*>("dfsToolBar1");
        QAction* action = w.findChild<QAction*>(name);
        return bar && action ? qobject_cast<QToolButton*>(bar->widgetForAction(action)) : nullptr;
    }
    static void clickTool(TripMainForm& w, const char* name) {
        QToolButton* button = toolButton(w, name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Accepts the line and mesh windows as they come (the mesh window only while it is not held),
    // and hands the setup window to `setupScript`.
    void driveWindows(TripMainForm& w) {
        auto* timer = new QTimer(&w);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, &w, [this, &w] {
            if (w.formsurv()->isVisible()) {
                QTest::mouseClick(w.formsurv()->SpeedButton4, Qt::LeftButton);
            } else if (w.mshfrm()->isVisible() && !meshWindowHeld) {
                QTest::mouseClick(w.mshfrm()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
            } else if (w.setupForm().isVisible() && setupScript) {
                auto script = std::move(setupScript);
                setupScript = nullptr;
                script(w.setupForm());
            }
        });
        timer->start();
    }

    /// A window on `engine` (which must exist) that opened the example from "Open data" and took
    /// the proposed mesh; null, with the failure recorded, otherwise.
    std::unique_ptr<TripMainForm> openedOn(const QString& engine) {
        if (!QFileInfo(engine).isExecutable()) {
            ADD_FAILURE() << "the engine quarvelin64 is needed: " << engine.toStdString();
            return nullptr;
        }
        auto w = makeWindow(engine);
        clickTool(*w, "SpeedButton2");
        if (w->appState().mesh.XYGrid.empty()) {
            ADD_FAILURE() << "no mesh: " << prompts_.messages.join('|').toStdString();
            return nullptr;
        }
        return w;
    }

    FreshHome home_;
    FakePrompts prompts_;
    std::function<void(TSetupForm&)> setupScript;
    /// While set, the mesh constructor is left to the test instead of "Apply and close".
    bool meshWindowHeld = false;
};

} // namespace qv::test
