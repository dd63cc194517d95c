// Guards file names that are no UTF-8: Qt gave "A_\xff.w3d" back as "A_\xef\xbf\xbd.w3d", so a
// name passed through a QString named another file. Every byte string comes back as it went in,
// valid UTF-8 reads as Qt reads it, the file system is asked by the bytes, and a name as Qt's file
// dialog shows it finds every file it may stand for.
#include "platform/file_names.h"

#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using qv::fileNameFromNative;
using qv::nativeFileName;

/// Creates a file by its bytes, past Qt, holding `text`.
bool createNative(const std::string& path, const std::string& text = "x") {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

std::string hex(const std::string& bytes) { return QByteArray::fromStdString(bytes).toHex(' ').toStdString(); }

TEST(FileNames, EveryByteStringComesBackAndValidUtf8ReadsAsQtReadsIt) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"plain", "/data/survey one.w3d", true},
        {"two-byte letter", "/data/\xc3\xbc.w3d", true},
        {"U+FFFD spelled out", "A_\xef\xbf\xbd.w3d", true},
        {"a byte order mark", "\xef\xbb\xbf" "a.w3d", true},
        // U+10080: the low half of its pair is U+DC80, the first escape.
        {"beyond U+FFFF", "A_\xf0\x90\x82\x80.w3d", true},
        {"0xFF", "A_\xff.w3d", false},
        {"Latin-1", "caf\xe9.w3d", false},
        {"overlong slash", "a\xc0\xaf" "b", false},
        {"encoded surrogate", "a\xed\xa0\x80" "b", false},
        {"cut sequence", "a\xe2\x82", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"continuation alone", "\x80\xbf", false},
        {"a letter after a pair", "\xf0\x90\x82\x80\xff", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = fileNameFromNative(c.bytes);
        EXPECT_EQ(hex(nativeFileName(name)), hex(c.bytes));
        // Qt's decoder, told to keep a byte order mark at the start (QString::fromUtf8 drops it).
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString qt = utf8(QByteArrayView(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        if (c.utf8)
            EXPECT_EQ(name, qt);
        else
            EXPECT_NE(name, qt);
    }
    EXPECT_NE(fileNameFromNative("A_\xff.w3d"), fileNameFromNative("A_\xef\xbf\xbd.w3d"));
    EXPECT_EQ(qv::shownFileName(fileNameFromNative("/x/A_\xff\xe9.w3d")), "/x/A_\\xFF\\xE9.w3d");
    EXPECT_EQ(qv::shownFileName(fileNameFromNative("/x/\xf0\x90\x82\x80\xc3\xbc")), QString::fromUtf8("/x/\xf0\x90\x82\x80\xc3\xbc"));
}

// Seeded byte strings heavy in the bytes of multi-byte sequences: every one comes back whole, so two
// names never read alike.
TEST(FileNames, RandomByteStringsComeBack) {
    std::mt19937 random(20240611);
    const unsigned char alphabet[] = {'a', '/', 0x80, 0x8f, 0x90, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf,
                                      0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xfe, 0xff};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1), length(0, 12);
    for (int k = 0; k < 20000; ++k) {
        std::string bytes(length(random), '\0');
        for (char& b : bytes) b = static_cast<char>(alphabet[pick(random)]);
        ASSERT_EQ(hex(nativeFileName(fileNameFromNative(bytes))), hex(bytes));
    }
}

class FileNamesOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // QTemporaryDir removes by Qt's names, which miss the files named by bytes that are no text.
    void TearDown() override { std::filesystem::remove_all(folder()); }
    std::string folder() const { return QFile::encodeName(dir_.path()).toStdString(); }
    QTemporaryDir dir_;
};

// The file system is asked by the bytes: a name Qt spells as the U+FFFD namesake's finds its own
// file or none.
TEST_F(FileNamesOnDisk, ChecksAskForTheFileNamed) {
    const std::string good = folder() + "/A_\xff.w3d";
    const QString name = fileNameFromNative(good);
    EXPECT_FALSE(qv::fileExists(name));
    ASSERT_TRUE(createNative(folder() + "/A_\xef\xbf\xbd.w3d"));
    EXPECT_FALSE(qv::fileExists(name)) << "the namesake counts as the file";
    EXPECT_FALSE(qv::isRegularFile(name));
    ASSERT_TRUE(createNative(good));
    EXPECT_TRUE(qv::fileExists(name));
    EXPECT_TRUE(qv::isRegularFile(name));
    const QString folderName = fileNameFromNative(folder() + "/\xfe");
    ASSERT_EQ(::mkdir(nativeFileName(folderName).c_str(), 0700), 0);
    EXPECT_TRUE(qv::fileExists(folderName));
    EXPECT_FALSE(qv::isRegularFile(folderName));
}

// Qt's file dialog shows "A_\xff.w3d" and "A_\xef\xbf\xbd.w3d" as one "A_\uFFFD.w3d" (in a folder
// that is no UTF-8 either): the name finds both files, or the one there is; a name without U+FFFD
// or of no file stays as it is.
TEST_F(FileNamesOnDisk, NameShownByTheDialogFindsTheFilesItMayStandFor) {
    const std::string sub = folder() + "/f\xe9";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    ASSERT_TRUE(createNative(sub + "/A_\xff.w3d"));
    ASSERT_TRUE(createNative(sub + "/A_\xfe\xff.w3d")); // two bytes, shown as two U+FFFD
    ASSERT_TRUE(createNative(sub + "/B.w3d"));
    const QString shown = QFile::decodeName(QByteArray::fromStdString(sub + "/A_\xff.w3d"));
    ASSERT_TRUE(shown.contains(QChar(0xFFFD)));
    EXPECT_EQ(qv::filesShownAs(shown), QStringList{fileNameFromNative(sub + "/A_\xff.w3d")});

    ASSERT_TRUE(createNative(sub + "/A_\xef\xbf\xbd.w3d"));
    QStringList both = qv::filesShownAs(shown);
    std::sort(both.begin(), both.end());
    QStringList expected{fileNameFromNative(sub + "/A_\xff.w3d"), fileNameFromNative(sub + "/A_\xef\xbf\xbd.w3d")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(both, expected);

    for (const QString& alone : {QFile::decodeName(QByteArray::fromStdString(sub + "/C_\xff.w3d")),
                                 dir_.filePath("plain.w3d"), QString()})
        EXPECT_EQ(qv::filesShownAs(alone), QStringList{alone}) << alone.toStdString();
}

// A file typed into a folder whose name the dialog shows with U+FFFD (a file to be written) was
// named in the U+FFFD namesake of the folder: it is named in each existing folder the name fits,
// the user to pick; a file that exists there is meant before a new one. Where one fits, nobody is
// asked; where the user cancels, no file is meant.
TEST_F(FileNamesOnDisk, NewFileIsNamedInTheFolderItsNameFitsAndTheUserPicksAmongSeveral) {
    const std::string good = folder() + "/d\xff", namesake = folder() + "/d\xef\xbf\xbd";
    ASSERT_EQ(::mkdir(good.c_str(), 0700), 0);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(good + "/new.txt"));
    std::vector<QStringList> asked;
    std::optional<int> answer;
    const qv::AskWhichFile ask = [&](const QString& question, const QStringList& files) {
        asked.push_back(QStringList{question} + files);
        return answer;
    };
    EXPECT_EQ(qv::fileMeantBy(shown, ask), fileNameFromNative(good + "/new.txt"));
    EXPECT_TRUE(asked.empty());

    ASSERT_EQ(::mkdir(namesake.c_str(), 0700), 0);
    const QStringList both{fileNameFromNative(good + "/new.txt"), fileNameFromNative(namesake + "/new.txt")};
    QStringList found = qv::filesShownAs(shown);
    std::sort(found.begin(), found.end());
    QStringList expected = both;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (const std::optional<int> picked : {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)}) {
        asked.clear();
        answer = picked;
        const std::optional<QString> meant = qv::fileMeantBy(shown, ask);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].value(0), "2 files are shown as new.txt: their names differ in bytes that are no text. Which one?");
        QStringList items = asked[0].mid(1);
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, (QStringList{dir_.path() + "/d\\xFF/new.txt", dir_.path() + "/d\uFFFD/new.txt"}));
        if (picked == 1)
            EXPECT_EQ(meant, qv::filesShownAs(shown).value(1));
        else
            EXPECT_EQ(meant, std::nullopt) << "a pick that is no file";
    }

    ASSERT_TRUE(createNative(good + "/new.txt"));
    EXPECT_EQ(qv::filesShownAs(shown), QStringList{fileNameFromNative(good + "/new.txt")});
    EXPECT_EQ(qv::fileMeantBy(QString(), ask), std::nullopt);

    // A name typed with U+FFFD, where only the file of 0xFF exists: read, it is that file; written,
    // it may also be a new file named so, and the user is asked.
    const QString typed = QString::fromStdString(good + "/c_\xef\xbf\xbd.txt");
    const QString file = fileNameFromNative(good + "/c_\xff.txt");
    ASSERT_TRUE(createNative(nativeFileName(file)));
    asked.clear();
    answer = 1;
    EXPECT_EQ(qv::fileMeantBy(typed, ask, qv::FileUse::Read), file);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(qv::fileMeantBy(typed, ask, qv::FileUse::Write), typed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].mid(1), (QStringList{qv::shownFileName(file), typed}));
}

// A name on the command line is relative to a current folder whose name may be no text.
TEST_F(FileNamesOnDisk, RelativeNameIsMadeAbsoluteByTheBytesOfTheCurrentFolder) {
    const std::string sub = folder() + "/cur\xff";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(sub.c_str()), 0);
    const QString made = qv::absoluteFileName(fileNameFromNative("./x/../A_\xfe.w3d"));
    const QString absolute = qv::absoluteFileName(fileNameFromNative("/a/./b\xfe"));
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(hex(nativeFileName(made)), hex(sub + "/A_\xfe.w3d"));
    EXPECT_EQ(hex(nativeFileName(absolute)), hex("/a/b\xfe"));
}

// Qt reads a folder the environment names by a name that is no text as its U+FFFD namesake's:
// such a name is left out as a name not given is, and so is a relative one.
TEST_F(FileNamesOnDisk, FolderOfTheEnvironmentIsNamedByTextOnly) {
    const char* const variable = "QV_TEST_FOLDER";
    const auto unset = qScopeGuard([&] { qunsetenv(variable); });
    const std::string base = folder();
    const struct {
        const char* name;
        std::optional<std::string> value;
        QString folder;
    } cases[] = {
        {"not given", std::nullopt, QString()},
        {"relative", "run/user", QString()},
        {"text", base + "/run", QString::fromStdString(base + "/run")},
        {"U+FFFD spelled out", base + "/run\xef\xbf\xbd", QString::fromStdString(base + "/run\xef\xbf\xbd")},
        {"0xFF", base + "/run\xff", QString()},
        {"Latin-1", "/home/caf\xe9", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            qputenv(variable, QByteArray::fromStdString(*c.value));
        else
            qunsetenv(variable);
        EXPECT_EQ(qv::environmentFolder(variable), c.folder);
    }
    const qv::test::ScopedEnvironment environment{"TMPDIR"};
    qputenv("TMPDIR", QByteArray::fromStdString(base));
    EXPECT_EQ(qv::temporaryFolder(), QDir(dir_.path()).canonicalPath());
    qputenv("TMPDIR", QByteArray::fromStdString(base + "/\xff"));
    EXPECT_EQ(qv::temporaryFolder(), "/tmp");
    qunsetenv("TMPDIR");
    EXPECT_EQ(qv::temporaryFolder(), "/tmp");
}

} // namespace
