// Guards the settings file: the keys and sections written at close, "1"/"0" booleans, defaults for
// missing or unreadable keys, keys of other parts kept, and the file private to the user (0600).
#include "app/app_settings.h"
#include "app/settings_file.h"
#include "tests/app/ini_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qv::AppSettings;
using qv::test::readIniText;
using qv::test::writeText;

// Qt reports the rights of the file's owner and of the current user as separate flags, so mode
// 0600 on one's own file reads back as both pairs: 0x6000 for the owner plus 0x0600 for the user,
// 0x6600 together.
constexpr QFile::Permissions OwnerReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The folder "conf" does not exist yet. The first test leaves it to be made by the write,
        // while tests that put text there beforehand must call mkpath first.
        path_ = dir_.filePath("conf/quarvelin.in");
    }
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(SettingsFileTest, DefaultsWrittenWithTheirSectionsAndKeysAndModeOwnerOnly) {
    const AppSettings defaults = qv::ReadAppSettings(path_);
    EXPECT_FALSE(QFile::exists(path_)) << "reading must not create the file";
    qv::WriteAppSettings(path_, defaults);

    const auto ini = readIniText(path_);
    const QMap<QString, QString> common{{"server", ""},         {"apikey", ""},        {"FilterIndex", "1"},
                                        {"Showprogress", "1"}, {"Colorscaleauto", "1"}, {"mapserver", ""}};
    const QMap<QString, QString> paths{{"voxler", ""}, {"surfer", ""}, {"surferfolder", ""}, {"exportwindowspath", ""}};
    // Whole maps are compared, so an extra key fails the test just as a missing or changed one
    // does.
    EXPECT_EQ(ini.value("common"), common);
    EXPECT_EQ(ini.value("path"), paths);
    // Two sections and no more: the news switch is read from "news", but writing the defaults must
    // not add that section.
    EXPECT_EQ(ini.size(), 2);
    // The mask keeps the read, write and execute bits of owner, user, group and others, so one
    // stray group bit breaks the equality.
    EXPECT_EQ(QFile::permissions(path_) & 0x7777, OwnerReadWrite);
}

TEST_F(SettingsFileTest, ValuesReadBackAndUnreadableKeysGiveDefaults) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // The four backslashes in the source are two in the file, which the INI escape rules read as
    // one, giving Z:\exp. The key "surfer" is left out so that its default, an empty path, is
    // seen.
    writeText(path_, "[common]\nserver=https://example.org/q/\napikey=k-123\nmapserver=https://maps.example.org\nFilterIndex=3\n"
                     "Showprogress=0\nColorscaleauto=false\n[path]\nvoxler=/opt/voxler/run\nexportwindowspath=Z:\\\\exp\n"
                     "[news]\nshow=0\ndate1=45000\n[messaging]\ned3=a@b\n");
    AppSettings s = qv::ReadAppSettings(path_);
    EXPECT_EQ(s.ServerAddress, "https://example.org/q/");
    EXPECT_EQ(s.MapServiceKey, "k-123");
    EXPECT_EQ(s.MapServerAddress, "https://maps.example.org");
    EXPECT_EQ(s.FilterIndex, 3);
    EXPECT_FALSE(s.ShowProgress);
    EXPECT_FALSE(s.ColorScaleAuto);
    EXPECT_EQ(s.VoxlerPath, "/opt/voxler/run");
    EXPECT_EQ(s.SurferPath, "");
    EXPECT_EQ(s.ExportWindowsPath, "Z:\\exp");
    EXPECT_FALSE(s.NewsShow);

    // Writing keeps what other parts of the program keep in the file.
    s.FilterIndex = 2;
    qv::WriteAppSettings(path_, s);
    const auto ini = readIniText(path_);
    EXPECT_EQ(ini["common"]["FilterIndex"], "2");
    // Read as "false" above, the switch is written back in the "1"/"0" form.
    EXPECT_EQ(ini["common"]["Colorscaleauto"], "0");
    EXPECT_EQ(ini["news"]["date1"], "45000");
    EXPECT_EQ(ini["messaging"]["ed3"], "a@b");

    // Each value is present but unusable, unlike the missing key above: "three" falls back to 1,
    // while "maybe" and the empty text fall back to true.
    writeText(path_, "[common]\nFilterIndex=three\nShowprogress=maybe\n[news]\nshow=\n");
    s = qv::ReadAppSettings(path_);
    EXPECT_EQ(s.FilterIndex, 1);
    EXPECT_TRUE(s.ShowProgress);
    EXPECT_TRUE(s.NewsShow);
}

TEST_F(SettingsFileTest, AnExistingFileWithWiderModeIsMadePrivateOnWrite) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    writeText(path_, "[common]\napikey=secret\n");
    // This is mode 0644, readable by group and others, so the write has to narrow a file that
    // already exists.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    qv::WriteAppSettings(path_, qv::ReadAppSettings(path_));
    EXPECT_EQ(QFile::permissions(path_) & 0x7777, OwnerReadWrite);
    EXPECT_EQ(readIniText(path_)["common"]["apikey"], "secret");
}

TEST(SettingsFilePath, InTheUsersConfigFolder) {
    // QCoreApplication keeps references to argc and argv, so they must outlive it; the object is
    // left alive for later tests, as a process can have only one.
    static int argc = 1;
    static char name[] = "app_logic_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName("quarvelin");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    EXPECT_EQ(qv::SettingsFilePath(), QDir(config.path()).filePath("quarvelin/quarvelin.in"));
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
