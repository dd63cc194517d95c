// Guards the recent-files menu: items inserted at the menu index with the paths as captions, a
// click handing the path over, items of missing files dropped at the next rebuild, and the
// settings section taken per live instance.
#include "app/ui/file_menu_opens.h"
#include "platform/file_names.h"
#include "tests/app/gui_test_support.h"

#include <QAction>
#include <QMenu>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using qv::TFileMenuOpens;
using qv::test::FreshHome;

QStringList captions(const QMenu& menu) {
    QStringList list;
    for (const QAction* a : menu.actions()) list << a->text();
    return list;
}

class FileMenuOpensTest : public ::testing::Test {
protected:
    void SetUp() override { qv::test::guiApp(); }
    FreshHome home_;
};

TEST_F(FileMenuOpensTest, ItemsAtTheMenuIndexRunTheActionWithTheirFile) {
    QMenu menu;
    menu.addAction("first");
    menu.addAction("last");
    TFileMenuOpens opens(nullptr, home_.settingsFile());
    QString chosen;
    opens.setOnAction([&](const QString& file) { chosen = file; });
    opens.setMenuIndex(1);
    opens.setMenus(&menu);

    const QString a = home_.touch("a.w3d"), b = home_.touch("b.w3d");
    opens.AddFile(a);
    opens.AddFile(b);
    EXPECT_EQ(captions(menu), (QStringList{"first", b, a, "last"}));
    QAction* item = menu.findChild<QAction*>("FileOpen2");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), a);
    item->trigger();
    EXPECT_EQ(chosen, a);

    QFile::remove(b);
    opens.RebuildMenu();
    EXPECT_EQ(captions(menu), (QStringList{"first", a, "last"}));

    opens.setNumbers(1);
    EXPECT_EQ(opens.files().Entries(), QStringList{b});
    EXPECT_EQ(captions(menu), (QStringList{"first", "last"}));
}

// "A_\xff.w3d" and its namesake spelled with U+FFFD are two items that look different, and each
// hands over its own file: the first was listed under the namesake's name, so the menu held one
// item that opened the wrong file.
TEST_F(FileMenuOpensTest, NameThatIsNoUtf8IsAnItemOfItsOwn) {
    QMenu menu;
    TFileMenuOpens opens(nullptr, home_.settingsFile());
    QString chosen;
    opens.setOnAction([&](const QString& file) { chosen = file; });
    opens.setMenus(&menu);
    const std::string folder = QFile::encodeName(home_.path()).toStdString();
    const std::string good = folder + "/A_\xff.w3d", namesake = folder + "/A_\xef\xbf\xbd.w3d";
    const auto removeBoth = qScopeGuard([&] {
        for (const std::string& file : {good, namesake}) std::filesystem::remove(file);
    });
    std::ofstream(good) << "survey";
    std::ofstream(namesake) << "namesake";

    opens.AddFile(qv::fileNameFromNative(namesake));
    opens.AddFile(qv::fileNameFromNative(good));
    EXPECT_EQ(captions(menu), (QStringList{home_.path() + "/A_\\xFF.w3d", home_.path() + "/A_\uFFFD.w3d"}));
    for (const auto& [item, file] : {std::pair{"FileOpen1", good}, std::pair{"FileOpen2", namesake}}) {
        SCOPED_TRACE(item);
        QAction* action = menu.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(qv::nativeFileName(chosen), file);
    }
}

TEST_F(FileMenuOpensTest, MenuIndexBeyondTheMenuInsertsNothing) {
    QMenu menu;
    menu.addAction("only");
    TFileMenuOpens opens(nullptr, home_.settingsFile());
    opens.setMenuIndex(2);
    opens.setMenus(&menu);
    opens.AddFile(home_.touch("a.w3d"));
    EXPECT_EQ(captions(menu), QStringList{"only"});
    opens.setMenuIndex(1);
    EXPECT_EQ(menu.actions().size(), 2);
}

TEST_F(FileMenuOpensTest, EachLiveInstanceKeepsItsOwnSection) {
    auto first = std::make_unique<TFileMenuOpens>(nullptr, home_.settingsFile());
    auto second = std::make_unique<TFileMenuOpens>(nullptr, home_.settingsFile());
    EXPECT_EQ(first->files().section(), "FileOpen");
    EXPECT_EQ(second->files().section(), "FileOpen2");
    first.reset();
    TFileMenuOpens again(nullptr, home_.settingsFile());
    EXPECT_EQ(again.files().section(), "FileOpen");
}

} // namespace
