// The main window opens with its caption and closes cleanly.
#include "app/ui/trip_main_form.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char arg0[] = "app_tests";
char* argv[] = {arg0, nullptr};

TEST(TripMainForm, OpensWithCaptionAndCloses) {
    QApplication app(argc, argv);
    qv::TripMainForm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QString("Quarvelin"));
    EXPECT_TRUE(window.close());
}

} // namespace
