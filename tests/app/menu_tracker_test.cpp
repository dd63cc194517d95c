// Guards the menu tracker: an option item (Tag 999) runs by click or Enter and its menu stays open
// with the new check mark; any other item closes the menu as usual; Escape still closes it.
#include "app/ui/main_window.h"
#include "app/ui/menu_tracker.h"
#include "tests/app/gui_test_support.h"
#include "tests/support/event_settle.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qv::test::FakePrompts;
using qv::test::FreshHome;

class MenuTrackerTest : public ::testing::Test {
protected:
    void SetUp() override { qv::test::guiApp(); }

    /// Opens `menu` as a popup and waits until it shows.
    static void open(QMenu* menu) {
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(qv::test::waitForExposed(menu));
    }
    static void click(QMenu* menu, QAction* item) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_TRUE(qv::test::settlePostedEvents());
    }

    FreshHome home_;
    FakePrompts prompts_;
};

TEST_F(MenuTrackerTest, MainWindowOptionItemsKeepTheirMenuOpen) {
    qv::TripMainFormOptions options;
    options.enginePath = QV_FAKE_ENGINE;
    options.prompts = &prompts_;
    qv::TripMainForm window(options);
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    auto* model = window.findChild<QMenu*>("Model1");
    auto* twoD = window.findChild<QAction*>("N2Dmode1");
    auto* colorscale = window.findChild<QAction*>("Colorscaleauto1");
    ASSERT_TRUE(model && twoD && colorscale);
    EXPECT_EQ(qv::MenuTag(twoD), qv::KeepMenuOpenTag);
    // A disabled menu runs nothing; "Options" opens once data are loaded.
    open(model);
    click(model, twoD);
    EXPECT_FALSE(twoD->isChecked());
    model->hide();
    window.findChild<QMenu*>("Options1")->setEnabled(true);

    open(model);
    click(model, twoD);
    EXPECT_TRUE(twoD->isChecked());
    EXPECT_TRUE(model->isVisible());
    click(model, twoD);
    EXPECT_FALSE(twoD->isChecked());
    EXPECT_TRUE(model->isVisible());

    model->setActiveAction(twoD);
    QTest::keyClick(model, Qt::Key_Return);
    EXPECT_TRUE(twoD->isChecked());
    EXPECT_TRUE(model->isVisible());

    // An item without the tag closes the menu as usual.
    const bool before = colorscale->isChecked();
    click(model, colorscale);
    EXPECT_NE(colorscale->isChecked(), before);
    EXPECT_FALSE(model->isVisible());

    open(model);
    QTest::keyClick(model, Qt::Key_Escape);
    ASSERT_TRUE(qv::test::settlePostedEvents());
    EXPECT_FALSE(model->isVisible());
    window.close();
}

TEST_F(MenuTrackerTest, MenusAddedLaterAreTrackedAndTrackingCanBeSwitchedOff) {
    QMenuBar bar;
    int triggered = 0;
    qv::MenuTracker tracker(&bar, [](QMenu*, QAction* item) { return qv::MenuTag(item) != qv::KeepMenuOpenTag; });
    QMenu* top = bar.addMenu("Top");
    QMenu* sub = top->addMenu("Sub"); // added after the tracker started
    QAction* option = sub->addAction("Option");
    option->setCheckable(true);
    qv::SetMenuTag(option, qv::KeepMenuOpenTag);
    QObject::connect(option, &QAction::triggered, [&] { ++triggered; });
    QAction* disabled = sub->addAction("Disabled");
    disabled->setEnabled(false);
    qv::SetMenuTag(disabled, qv::KeepMenuOpenTag);

    open(sub);
    click(sub, option);
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(sub->isVisible());
    click(sub, disabled);
    EXPECT_FALSE(disabled->isChecked());

    tracker.setTracking(false);
    click(sub, option);
    EXPECT_EQ(triggered, 2);
    EXPECT_FALSE(sub->isVisible());
}

} // namespace
