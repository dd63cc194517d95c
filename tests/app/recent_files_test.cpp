// Guards the recent-files list: newest first, at most Numbers entries, a listed file keeps its
// place, missing files are hidden but keep their keys, no path shown twice, and count changes.
#include "app/recent_files.h"
#include "platform/file_names.h"
#include "tests/app/ini_text.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using qv::RecentFiles;

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // QTemporaryDir removes by Qt's names, which miss the files named by bytes that are no text.
    void TearDown() override { std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString()); }
    QString settings() const { return dir_.filePath("quarvelin.in"); }
    /// An existing file.
    QString file(const QString& name) const {
        QFile f(dir_.filePath(name));
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }
    QTemporaryDir dir_;
};

TEST_F(RecentFilesTest, AddingFilesShiftsTheListAndDropsTheOldest) {
    RecentFiles recent(settings(), "FileOpen");
    const QString a = file("a.w3d"), b = file("b.w3d"), c = file("c.w3d"), d = file("d.w3d"), e = file("e.w3d");
    struct Step {
        QString add;
        bool changed;
        QStringList after;
    };
    const Step steps[] = {
        {a, true, {a, "", "", ""}},
        {b, true, {b, a, "", ""}},
        {a, false, {b, a, "", ""}}, // listed already: keeps its place
        {c, true, {c, b, a, ""}},
        {d, true, {d, c, b, a}},
        {a, false, {d, c, b, a}}, // in the last place: still unchanged
        {e, true, {e, d, c, b}},  // a fifth file drops the oldest
        {dir_.filePath("missing.w3d"), false, {e, d, c, b}},
        {dir_.path(), false, {e, d, c, b}}, // a folder is no file
    };
    for (const Step& s : steps) {
        EXPECT_EQ(recent.AddFile(s.add), s.changed) << s.add.toStdString();
        EXPECT_EQ(recent.Entries(), s.after) << s.add.toStdString();
    }
    const auto ini = qv::test::readIniText(settings());
    EXPECT_EQ(ini["FileOpen"]["1"], e);
    EXPECT_EQ(ini["FileOpen"]["4"], b);
}

TEST_F(RecentFilesTest, ShownFilesSkipMissingAndRepeatedPathsButKeepTheirKeys) {
    const QString a = file("a.w3d"), b = file("b.w3d");
    const QString gone = dir_.filePath("gone.w3d");
    qv::test::writeText(settings(), QString("[FileOpen]\n1=%1\n2=%2\n3=%1\n4=%3\n").arg(a, gone, b).toUtf8());
    RecentFiles recent(settings(), "FileOpen");
    const std::vector<std::pair<int, QString>> expected{{1, a}, {4, b}};
    EXPECT_EQ(recent.ShownFiles(), expected);
    EXPECT_EQ(recent.Entries(), (QStringList{a, gone, a, b}));

    QFile::remove(b);
    const std::vector<std::pair<int, QString>> afterDelete{{1, a}};
    EXPECT_EQ(recent.ShownFiles(), afterDelete);
    EXPECT_EQ(recent.Entries().at(3), b);
}

TEST_F(RecentFilesTest, ChangingTheCountWritesOrDeletesKeys) {
    const QString a = file("a.w3d"), b = file("b.w3d"), c = file("c.w3d");
    RecentFiles recent(settings(), "FileOpen");
    recent.AddFile(a);
    recent.AddFile(b);
    recent.AddFile(c);

    recent.SetNumbers(6);
    auto ini = qv::test::readIniText(settings());
    EXPECT_TRUE(ini["FileOpen"].contains("5"));
    EXPECT_EQ(ini["FileOpen"]["6"], "");
    EXPECT_EQ(recent.Entries(), (QStringList{c, b, a, "", "", ""}));

    recent.SetNumbers(2);
    ini = qv::test::readIniText(settings());
    EXPECT_EQ(ini["FileOpen"].keys(), (QStringList{"1", "2"}));
    EXPECT_EQ(recent.Entries(), (QStringList{c, b}));

    RecentFiles other(settings(), "FileOpen2", 3);
    other.EnsureKeys();
    ini = qv::test::readIniText(settings());
    EXPECT_EQ(ini["FileOpen2"].keys(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(ini["FileOpen"].keys(), (QStringList{"1", "2"}));
}

// A name that is no UTF-8 was written as its U+FFFD namesake and came back naming that file. It is
// kept as its bytes, moves down with the others, comes back whole to a new list, and is shown only
// while its own file exists, whatever the namesake does.
TEST_F(RecentFilesTest, NameThatIsNoUtf8SurvivesTheSettingsFile) {
    const std::string folder = QFile::encodeName(dir_.path()).toStdString();
    const std::string good = folder + "/A_\xff.w3d";
    const QString name = qv::fileNameFromNative(good);
    std::ofstream(folder + "/A_\xef\xbf\xbd.w3d") << "namesake";
    RecentFiles recent(settings(), "FileOpen");
    EXPECT_FALSE(recent.AddFile(name)) << "the namesake counts as the file";
    std::ofstream(good) << "survey";
    EXPECT_TRUE(recent.AddFile(name));
    EXPECT_FALSE(recent.AddFile(name));
    const QString b = file("b.w3d");
    EXPECT_TRUE(recent.AddFile(b));

    // The settings file read as text, past QSettings: the bytes with QSettings' escapes.
    const auto ini = qv::test::readIniText(settings());
    EXPECT_EQ(ini["FileOpen"]["1"], b);
    EXPECT_EQ(ini["FileOpen"]["2"], "@ByteArray(" + QString::fromStdString(folder) + "/A_\\xff.w3d)");
    RecentFiles again(settings(), "FileOpen");
    ASSERT_EQ(again.Entries().size(), 4);
    EXPECT_EQ(qv::nativeFileName(again.Entries()[1]), good);
    EXPECT_EQ(again.ShownFiles(), (std::vector<std::pair<int, QString>>{{1, b}, {2, name}}));
    std::filesystem::remove(good);
    EXPECT_EQ(again.ShownFiles(), (std::vector<std::pair<int, QString>>{{1, b}}));
}

} // namespace
