// Guards how "Edit file" finds and words its text editor: command lines split as a shell splits
// simple ones and refused where only a shell could run them, a desktop entry's Exec line with the
// file as one argument whatever its name holds, damaged entries, the desktop's default program for
// plain text before $VISUAL and $EDITOR, and the text check that keeps projects out of the editor.
#include "app/app_state.h"
#include "app/text_editor.h"
#include "core/project_file.h"
#include "tests/support/mutation.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/unreadable_files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

// A file name that a shell would take apart and run pieces of.
const QString Awkward = "/data/my survey's $(touch x) \"one\"; `two`.w3d";

QString writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(TextEditor, CommandWordsAreSplitAsAShellSplitsSimpleCommands) {
    const std::map<QString, QStringList> split = {
        {"", {}},
        {"  code   -w ", {"code", "-w"}},
        {"'/opt/My Editor/ed' --new", {"/opt/My Editor/ed", "--new"}},
        {"emacsclient -c -a ''", {"emacsclient", "-c", "-a", ""}},
        {"ed \"say \\\"hi\\\" \\\\ \\$x\"", {"ed", "say \"hi\" \\ $x"}},
        {"my\\ editor a\\;b", {"my editor", "a;b"}},
        {"vim -c 'set ft=text' a#b", {"vim", "-c", "set ft=text", "a#b"}},
    };
    for (const auto& [line, words] : split) {
        const std::optional<QStringList> got = SplitCommandWords(line);
        ASSERT_TRUE(got.has_value()) << line.toStdString();
        EXPECT_EQ(*got, words) << line.toStdString();
    }
    // What only a shell could run is refused rather than run otherwise.
    for (const char* line : {"vim $HOME/x", "ed \"$HOME\"", "ed; rm -rf x", "a | b", "ed > log", "ed `which x`",
                             "ed *", "ed 'open", "ed \"open", "~/bin/ed", "ed # comment", "ed $(x)", "ed &",
                             "ed\nrm x", "ed \\"})
        EXPECT_FALSE(SplitCommandWords(line).has_value()) << line;
}

TEST(TextEditor, DesktopEntryPassesTheFileAsOneArgument) {
    struct Case {
        const char* entry;
        std::optional<ProgramCommand> command;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=gedit %U\n", ProgramCommand{"gedit", {Awkward}}},
        {"[Desktop Entry]\r\nName=Kate\r\nExec = kate -b %u --x\r\n", ProgramCommand{"kate", {"-b", Awkward, "--x"}}},
        {"[Desktop Entry]\nExec=\"/opt/My Editor/ed\" --new-window %F %i %c %k\n",
         ProgramCommand{"/opt/My Editor/ed", {"--new-window", Awkward}}},
        {"[Desktop Entry]\nExec=ed\n", ProgramCommand{"ed", {Awkward}}},
        {"[Desktop Entry]\nExec=ed --file=%f 100%%\n", ProgramCommand{"ed", {"--file=" + Awkward, "100%"}}},
        {"[Desktop Entry]\nExec=ed\\s-x \"a\\\\\\\\b\" %f\n", ProgramCommand{"ed", {"-x", "a\\b", Awkward}}},
        {"# comment\n[Desktop Entry]\nTerminal=false\nExec=ed %f\n[Desktop Action new]\nExec=other\n",
         ProgramCommand{"ed", {Awkward}}},
        // No terminal would be there for a terminal program.
        {"[Desktop Entry]\nExec=vim %F\nTerminal=true\n", std::nullopt},
        {"[Desktop Entry]\nName=No command\n", std::nullopt},
        {"[Desktop Action new]\nExec=ed %f\n", std::nullopt},
        {"[Desktop Entry]\nExec=ed $HOME %f\n", std::nullopt},
        {"[Desktop Entry]\nExec=%i %f\n", std::nullopt},
        {"[Desktop Entry]\nExec=\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopEntryCommand(c.entry, Awkward), c.command) << c.entry;
}

TEST(TextEditor, DamagedDesktopEntriesGiveACommandWithTheFileOrNone) {
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const QString& path : {QString(QV_SOURCE_DIR "/app/quarvelin.desktop.in")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    const std::string editor = "[Desktop Entry]\nName=Editor\nExec=\"/opt/ed it\" --x=\"a b\" %F %i\nTerminal=false\n";
    seeds.emplace_back(editor.begin(), editor.end());
    test::Mutator mutator(20261215);
    for (int k = 0; k < 3000; ++k) {
        const std::vector<std::uint8_t> damaged = mutator.damage(seeds[mutator.pick(seeds.size())], false);
        const QByteArray text(reinterpret_cast<const char*>(damaged.data()), static_cast<qsizetype>(damaged.size()));
        const std::optional<ProgramCommand> command = DesktopEntryCommand(text, Awkward);
        if (!command) continue;
        EXPECT_FALSE(command->program.isEmpty()) << "case " << k;
        bool hasFile = false;
        for (const QString& argument : command->arguments) hasFile = hasFile || argument.contains(Awkward);
        EXPECT_TRUE(hasFile) << "case " << k;
    }
}

/// The desktop's folders of settings and programs, and the editor variables, in a fresh place;
/// the test's own values are put back afterwards.
class TextEditorChoice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* name : {"XDG_CURRENT_DESKTOP", "VISUAL", "EDITOR"}) qunsetenv(name);
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", path("share").toUtf8());
        for (const char* folder : {"config", "etc", "data/applications", "share/applications"})
            QDir().mkpath(path(folder));
        editor_ = writeFile(path("bin/fake editor"), "#!/bin/sh\n", true);
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    test::ScopedEnvironment environment_{"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                         "XDG_DATA_DIRS",   "XDG_CURRENT_DESKTOP", "VISUAL", "EDITOR"};
    QTemporaryDir dir_;
    QString editor_;
};

TEST_F(TextEditorChoice, DefaultProgramForPlainTextComesBeforeTheEditorVariables) {
    qputenv("VISUAL", "vi");
    writeFile(path("share/applications/fake-editor.desktop"),
              ("[Desktop Entry]\nExec=\"" + editor_ + "\" --wait %F\n").toUtf8());
    writeFile(path("data/applications/desk-editor.desktop"), ("[Desktop Entry]\nExec='" + editor_ + "' -d %f\n").toUtf8());
    // The first installed one of the list counts; lists of the user come before the system's.
    writeFile(path("etc/mimeapps.list"), "[Default Applications]\ntext/plain=desk-editor.desktop\n");
    writeFile(path("config/mimeapps.list"),
              "[Added Associations]\ntext/plain=desk-editor.desktop;\n"
              "[Default Applications]\ntext/html=desk-editor.desktop\ntext/plain=missing.desktop;fake-editor.desktop;\n");
    EXPECT_EQ(DefaultApplicationEntry("text/plain"), path("share/applications/fake-editor.desktop"));
    EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{editor_, {"--wait", Awkward}}));

    // The current desktop's own list comes before the common one.
    qputenv("XDG_CURRENT_DESKTOP", "Other:Desk");
    writeFile(path("config/desk-mimeapps.list"), "[Default Applications]\ntext/plain=desk-editor.desktop\n");
    EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{editor_, {"-d", Awkward}}));

    // A default program that cannot be started gives way to the editor variables.
    writeFile(path("data/applications/desk-editor.desktop"), "[Desktop Entry]\nExec=no-such-editor-here %f\n");
    qputenv("VISUAL", ("'" + editor_ + "' -w").toUtf8());
    EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{editor_, {"-w", Awkward}}));
}

TEST_F(TextEditorChoice, VisualComesBeforeEditorAndEitherMustBeRunnable) {
    EXPECT_FALSE(TextEditorCommand(Awkward).has_value()) << "no default program and no variables";
    qputenv("EDITOR", ("\"" + editor_ + "\"").toUtf8());
    EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{editor_, {Awkward}}));
    // Found on PATH by its name.
    qputenv("VISUAL", "sh -e");
    EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{QStandardPaths::findExecutable("sh"), {"-e", Awkward}}));
    // One that is not there, or that only a shell could run, leaves the choice to $EDITOR.
    for (const char* visual : {"no-such-editor-here", "vi $HOME/.x", "/bin", ""}) {
        qputenv("VISUAL", visual);
        EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{editor_, {Awkward}})) << visual;
    }
}

TEST_F(TextEditorChoice, ProjectsAreNoTextFiles) {
    AppState empty;
    SetStartState(empty);
    const std::vector<std::uint8_t> project =
        projectBytes({empty.survey, empty.mesh, empty.model, empty.view3d, empty.project}, false);
    const std::vector<std::uint8_t> zipped = compressProject(project);
    const std::map<QString, QByteArray> files = {
        {"project.w3d", QByteArray(reinterpret_cast<const char*>(project.data()), static_cast<qsizetype>(project.size()))},
        {"project.ww3d", QByteArray(reinterpret_cast<const char*>(zipped.data()), static_cast<qsizetype>(zipped.size()))},
    };
    QString error;
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(TextFileKind(writeFile(path(name), bytes), &error), FileKind::Binary) << name.toStdString();
    // Text with tabs, Windows line ends, a form feed, the old end-of-file mark and Windows-1252
    // letters is text.
    EXPECT_EQ(TextFileKind(writeFile(path("survey.w3d"), "x y z\tres\r\n0 0 0\t1\r\n\f\xe9\x1a"), &error),
              FileKind::Text);
    EXPECT_EQ(TextFileKind(writeFile(path("empty.w3d"), ""), &error), FileKind::Text);
    EXPECT_EQ(TextFileKind(path("missing.w3d"), &error), FileKind::Unreadable);
    EXPECT_FALSE(error.isEmpty());
}

// A named pipe in place of a file would hold the window at its open for as long as nobody writes to
// it. "Edit file" refuses one and a folder by their status, saying why; a huge file is looked at
// only at its start. A pipe in place of the user's list of default programs is passed over for the
// system's list.
TEST_F(TextEditorChoice, OnlyRegularFilesAreOpened) {
    QString error;
    for (const test::UnreadableFile& f :
         test::makeUnreadableFiles(path("").toStdString(), ".w3d", std::uintmax_t(1) << 30, "")) {
        SCOPED_TRACE(f.path);
        error.clear();
        const FileKind kind = TextFileKind(QString::fromStdString(f.path), &error);
        if (f.reason.empty()) {
            EXPECT_EQ(kind, FileKind::Binary) << "a sparse file starts with zeros";
        } else {
            EXPECT_EQ(kind, FileKind::Unreadable);
            EXPECT_EQ(error.toStdString(), f.reason);
        }
    }
    ASSERT_EQ(::mkfifo(path("config/mimeapps.list").toLocal8Bit().constData(), 0600), 0);
    writeFile(path("etc/mimeapps.list"), "[Default Applications]\ntext/plain=desk-editor.desktop\n");
    writeFile(path("data/applications/desk-editor.desktop"), ("[Desktop Entry]\nExec='" + editor_ + "' -d %f\n").toUtf8());
    EXPECT_EQ(TextEditorCommand(Awkward), (ProgramCommand{editor_, {"-d", Awkward}}));
}

} // namespace
} // namespace qv
