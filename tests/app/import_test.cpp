// Guards the importers as the user reaches them: the Open dialog offers the file types whose
// readers exist and keeps the chosen type's index; each type's reader converts its file and opens
// the survey with the caption of the chosen file, leaving nothing in the work folder, nothing
// beside the input and the recent files as they were; a refused file shows why and changes
// nothing.
#include "app/open_filters.h"
#include "app/ui/file_menu_opens.h"
#include "app/ui/main_window.h"
#include "core/project_file.h"
#include "import/abem_importer.h"
#include "import/agi_importer.h"
#include "import/gdd_importer.h"
#include "import/gf_instruments_importer.h"
#include "import/lgm_importer.h"
#include "import/sheets/xls_child.h"
#include "import/syscal_importer.h"
#include "import/text_data_reader.h"
#include "import/ui/imported_data_window.h"
#include "export/ui/line_to_3d_converter_dialog.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "tests/app/gui_test_support.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/syscal_windows.h"
#include "tests/import/xls_fixtures.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QFileDialog>
#include <QTableWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <deque>
#include <functional>
#include <new>
#include <set>
#include <sstream>

namespace qv {
namespace {

QString fixture(const char* name) { return QString(QV_SOURCE_DIR) + "/tests/import/fixtures/" + name; }

/// An importer's user who is asked nothing: any question fails the test.
class NoImporterQuestions : public ImporterUi {
public:
    bool askYesNo(const std::string& question) override {
        ADD_FAILURE() << "asked: " << question;
        return false;
    }
    std::optional<std::string> inputBox(const std::string& caption, const std::string&, const std::string&) override {
        ADD_FAILURE() << "asked: " << caption;
        return std::nullopt;
    }
};

std::size_t dataCount(const SurveyState& s) {
    std::size_t n = 0;
    for (const source& src : s.Sources) n += src.data.size();
    return n;
}

/// A text data file read back as the program's text reader reads it, without a question.
SurveyState readSaved(const QString& file) {
    class Quiet : public TextDataReaderUi {
    public:
        MultiFileMode chooseMultiFileMode() override { return MultiFileMode::CollectSurvey; }
        void placeLine(LinePlacementDialog&) override {}
        std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text)
            override { return text; }
        void showMessage(const std::string& text) override { ADD_FAILURE() << text; }
    } ui;
    SurveyState survey;
    MeshState mesh;
    const TextReadResult r = ReadTextData({file.toStdString()}, {}, ui, survey, mesh);
    EXPECT_TRUE(r.ok) << r.error;
    return survey;
}

/// The electrode x of a raw row, each pair in order (the survey may turn a pair round).
std::array<double, 4> rowKey(const arofdoubleM& row) {
    const double a = row[rawcol::A + rawcol::X], b = row[rawcol::B + rawcol::X];
    const double m = row[rawcol::M + rawcol::X], n = row[rawcol::N + rawcol::X];
    return {std::min(a, b), std::max(a, b), std::min(m, n), std::max(m, n)};
}

/// |Vp / In| of every row of a Syscal export whose potential and current are not 0, read here apart
/// from the program's reader and keyed by the electrode positions "Spa.1" to "Spa.4".
std::map<std::array<double, 4>, double> syscalResistances(const QString& path) {
    std::ifstream in(path.toStdString());
    auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) out.push_back(cell);
        return out;
    };
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = cells(line);
    auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::map<std::array<double, 4>, double> out;
    while (std::getline(in, line)) {
        const std::vector<std::string> c = cells(line);
        const double vp = std::stod(c.at(column("Vp"))), current = std::stod(c.at(column("In")));
        if (vp == 0.0 || current == 0.0) continue;
        std::array<double, 4> x{};
        for (int e = 0; e < 4; ++e) x[e] = std::stod(c.at(column(("Spa." + std::to_string(e + 1)).c_str())));
        out[{std::min(x[0], x[1]), std::max(x[0], x[1]), std::min(x[2], x[3]), std::max(x[2], x[3])}] =
            std::fabs(vp / current);
    }
    return out;
}

class ImportTest : public test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The dialog the test drives is Qt's own, the same on every desktop.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The tests do not run beside the workbook reader's program.
        SetXlsReaderProgram(QV_XLS_READER);
    }

    /// A copy of `source` in a folder of its own in the home, so that what appears beside it shows.
    QString copyToHome(const QString& source, const QString& folder) {
        QDir(home_.path()).mkpath(folder);
        const QString copy = QDir(home_.filePath(folder)).filePath(QFileInfo(source).fileName());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(source, copy)) << source.toStdString();
        return copy;
    }
    /// Opens the Syscal fixture of four readings through the Open dialog (its fifth row, of zero
    /// current, is left out).
    void openSmallSurvey(TripMainForm& w) {
        w.openDialog = [&](int& filterIndex) {
            filterIndex = openfilter::Syscal;
            return QStringList{copyToHome(fixture("syscal_windows.csv"), "good")};
        };
        w.SpeedButton2Click();
    }
    /// "Open file" of the File menu as the user works its dialog: types the name of `file` and
    /// clicks "Open" (again, when the dialog's completer took the first click: it may list the
    /// folder only once its files are read, after the name is typed). The file type the dialog
    /// offered.
    static QString openByTyping(TripMainForm& w, const QString& file) {
        QString offered;
        auto* user = new QTimer(&w);
        user->setInterval(10);
        QObject::connect(user, &QTimer::timeout, &w, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "OpenDialog1" || !dialog->isVisible()) return;
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            if (offered.isEmpty()) offered = dialog->selectedNameFilter();
            // The name is typed again until the box holds it: the dialog may set the box anew once
            // it has read the folder, and "Open" on another name would be clicked forever.
            if (name->text() != file) {
                QTest::mouseMove(name);
                QTest::mouseClick(name, Qt::LeftButton);
                name->selectAll();
                QTest::keyClicks(name, file);
                return;
            }
            QAbstractButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            QTest::mouseMove(open);
            QTest::mouseClick(open, Qt::LeftButton);
        });
        user->start();
        trigger(w, "Openfile1");
        delete user;
        return offered;
    }
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    /// What the window shows of the survey open in it: a refused import must leave all of it.
    struct Shown {
        std::vector<std::uint8_t> project;
        QString caption;
        QStringList recent;
        QString status; ///< the left of the status bar, which names the open survey
    };
    static Shown shown(TripMainForm& w) {
        return {bytesOf(w), w.windowTitle(), w.FileMenuOpens1().files().Entries(), w.statusBar()->currentMessage()};
    }
    /// The survey, caption, recent files and status as `before`, and nothing left in the work folder.
    static void expectUnchanged(TripMainForm& w, const Shown& before) {
        EXPECT_TRUE(bytesOf(w) == before.project);
        EXPECT_EQ(w.windowTitle(), before.caption);
        EXPECT_EQ(w.statusBar()->currentMessage().toStdString(), before.status.toStdString());
        EXPECT_EQ(w.FileMenuOpens1().files().Entries(), before.recent);
        EXPECT_TRUE(entries(w.workFolderPath()).isEmpty()) << entries(w.workFolderPath()).join(' ').toStdString();
    }
};

TEST_F(ImportTest, OpenDialogOffersTheImportersAndOpensASyscalExport) {
    // A real dipole-dipole line, most of its V/I negative as the geometry makes them, with three
    // readings of negative Rho and one whose M stands on A.
    const QString source = fixture("syscal_negative_rho.csv");
    const QString file = copyToHome(source, "field");
    auto w = makeWindow();
    const QStringList recent = w->FileMenuOpens1().files().Entries();

    QStringList offered;
    auto* driver = new QTimer(w.get());
    driver->setInterval(10);
    QObject::connect(driver, &QTimer::timeout, w.get(), [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "OpenDialog1") return;
        offered = dialog->nameFilters();
        dialog->selectNameFilter("Syscal text file (*.txt *.csv)");
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    driver->start();
    w->SpeedButton2Click();
    driver->stop();

    EXPECT_EQ(offered, (QStringList{"Quarvelin files (*.w3d *.ww3d)", "Sorvanta and Res2dinv files (*.w2d *.urf *.dat)",
                                    "Geosoft file (*.dat)", "Syscal text file (*.txt *.csv)", "ABEM text file (*.txt)",
                                    "AGI data file (*.stg)", "Res3dinv file (*.dat)", "GDD files (*.gdd)",
                                    "Skala 48/64 csv (*.csv)", "Smartem24 files (*.ip)", "ERTLab data (*.data)",
                                    "LGM device (*.tx0)", "GF instruments (*.3dm)"}));
    EXPECT_EQ(w->settings().FilterIndex, openfilter::Syscal);
    // Three of the 30 readings the survey loads have a negative Rho in the file: the question
    // counts them, no answer keeps their signs, and the import's message says so and names the
    // chargeability column it converted; the survey then names the reading it leaves out.
    EXPECT_EQ(prompts_.questions, QStringList{"3 of 30 readings have a negative apparent resistivity. Use absolute "
                                              "values? (No keeps the signs.)"});
    ASSERT_EQ(prompts_.messages.size(), 2) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(prompts_.messages[0].contains("3 of the 30 readings have a negative apparent resistivity; their signs are kept."))
        << prompts_.messages[0].toStdString();
    EXPECT_TRUE(prompts_.messages[1].startsWith("1 reading is left out")) << prompts_.messages[1].toStdString();
    EXPECT_TRUE(prompts_.messages[0].contains("is imported as the apparent chargeability")) << prompts_.messages[0].toStdString();
    EXPECT_TRUE(w->appState().survey.SignedDataAllowed);
    EXPECT_EQ(meshWindowShown_, 1);
    EXPECT_EQ(w->windowTitle(), "Quarvelin - [" + QFileInfo(source).fileName() + "]");
    EXPECT_EQ(dataCount(w->appState().survey), 30u);
    EXPECT_EQ(w->appState().survey.ProjectTexts[6], SyscalInstrumentName);
    EXPECT_FALSE(w->appState().form.InstrumentImport);
    EXPECT_TRUE(entries(w->workFolderPath()).isEmpty()) << entries(w->workFolderPath()).join(' ').toStdString();
    EXPECT_EQ(w->FileMenuOpens1().files().Entries(), recent);
    EXPECT_EQ(entries(home_.filePath("field")), QStringList{QFileInfo(source).fileName()});
    EXPECT_EQ(w->statusBar()->currentMessage(), "syscal_negative_rho.csv: 30 readings loaded (1 of the 31 data rows left out)");
}

// A real Syscal line holds readings of zero potential and zero current: they loaded without a value
// and without a word, the status, the sign question and the inversion counted different readings,
// and the "Observed" save left them out while the "Calculated data" save kept them. The import's
// message names them, the status counts what came in and what was left out, and the two saves
// hold the same readings in the same order, each observed value the file's own Vp / In.
TEST_F(ImportTest, ASyscalLinesReadingsWithoutValueAreNamedAndItsTwoSavesPairLineByLine) {
    const QString file = copyToHome(fixture("syscal_zero_value_readings.csv"), "line");
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Syscal;
        return QStringList{file};
    };
    w->SpeedButton2Click();
    ASSERT_EQ(dataCount(w->appState().survey), 40u) << prompts_.messages.join('|').toStdString();
    ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(prompts_.messages[0].startsWith("5 readings have no value and are left out: the potential \"Vp\" is 0 "
                                                "on lines 42, 43 and 44; the current \"In\" is 0 on lines 45 and 46.\n"))
        << prompts_.messages[0].toStdString();
    EXPECT_EQ(w->statusBar()->currentMessage(),
              "syscal_zero_value_readings.csv: 40 readings loaded, 5 readings without a value left out");

    const QString observed = home_.filePath("observed.w3d"), calculated = home_.filePath("calculated.w3d");
    for (const auto& [filter, path] : {std::pair{3, observed}, std::pair{4, calculated}}) {
        w->saveDialog = [&, filter = filter, path = path](int& index) {
            index = filter;
            return path;
        };
        ASSERT_TRUE(w->SpeedButton3Click()) << prompts_.messages.join('|').toStdString();
    }
    const SurveyState obs = readSaved(observed), calc = readSaved(calculated);
    ASSERT_EQ(obs.RawRows.size(), 40u);
    ASSERT_EQ(calc.RawRows.size(), obs.RawRows.size());
    const std::map<std::array<double, 4>, double> truth = syscalResistances(file);
    ASSERT_EQ(truth.size(), 40u);
    for (std::size_t k = 0; k < obs.RawRows.size(); ++k) {
        SCOPED_TRACE(k);
        for (int slot = rawcol::A; slot < rawcol::Roa; ++slot)
            EXPECT_EQ(obs.RawRows[k][slot], calc.RawRows[k][slot]) << slot;
        const auto found = truth.find(rowKey(obs.RawRows[k]));
        ASSERT_NE(found, truth.end());
        EXPECT_NEAR(obs.RawRows[k][rawcol::Res], found->second, 1e-14 * found->second);
    }
}

// A reading of the largest double (an LGM voltage U, a URF V/I) became an apparent resistivity of
// infinity without a word, and a saved project kept it. The import's message names its line, the
// survey holds the file's other readings, each the file's own U / I (mV over mA) or V/I, and no
// value of the survey or of its project is infinite.
TEST_F(ImportTest, AReadingOfTheLargestDoubleIsLeftOutNamingItsLineAndNoValueIsInfinite) {
    struct Case {
        int filter;
        const char* file;
        const char* note;
        std::vector<double> resistances; ///< of the other readings, from the file's own columns
    };
    const Case cases[] = {
        {openfilter::Lgm, "lgm_dblmax_voltage.tx0", "the voltage \"U\" is too large on line 15.",
         {26.0 / 12.0, 29.0 / 13.0, 32.0 / 14.0, 35.0 / 15.0, 38.0 / 16.0, 41.0 / 17.0}},
        // Its lines 11 and 14 hold fewer fields than most of its measurements: left out, named.
        {openfilter::Res2d, "urf_dblmax_reading.urf", "the resistance (V/I) is too large on line 10.", {8.25, 0.5}},
        // A voltage the data file holds, whose U / I times the geometric factor (18.8 m) is not finite.
        {openfilter::Lgm, "lgm_voltage_1.5e308.tx0", "the voltage \"U\" is too large on line 15.",
         {26.0 / 12.0, 29.0 / 13.0, 32.0 / 14.0, 35.0 / 15.0, 38.0 / 16.0, 41.0 / 17.0}},
    };
    QDir(home_.path()).mkpath("edge");
    {
        QFile dblMax(fixture("lgm_dblmax_voltage.tx0"));
        ASSERT_TRUE(dblMax.open(QIODevice::ReadOnly));
        writeFile(home_.filePath("edge/lgm_voltage_1.5e308.tx0"),
                  dblMax.readAll().replace("1.7976931348623157e308", "1.5e308"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QFile::exists(fixture(c.file)) ? copyToHome(fixture(c.file), "edge")
                                                            : home_.filePath(QString("edge/") + c.file);
        auto w = makeWindow();
        prompts_.messages.clear();
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.filter;
            return QStringList{file};
        };
        w->SpeedButton2Click();
        const std::string messages = prompts_.messages.join('|').toStdString();
        EXPECT_NE(messages.find(std::string("1 reading has no value and is left out: ") + c.note), std::string::npos)
            << messages;
        std::vector<double> loaded;
        for (const source& src : w->appState().survey.Sources)
            for (const datrec& d : src.data) {
                EXPECT_TRUE(std::isfinite(d.obsRoa) && std::isfinite(d.obsRes) && std::isfinite(d.g))
                    << d.obsRoa << " ohm m";
                loaded.push_back(std::fabs(d.obsRes));
            }
        ASSERT_EQ(loaded.size(), c.resistances.size()) << messages;
        std::vector<double> truth = c.resistances;
        std::sort(loaded.begin(), loaded.end());
        std::sort(truth.begin(), truth.end());
        for (std::size_t k = 0; k < truth.size(); ++k) EXPECT_NEAR(loaded[k], truth[k], 1e-12 * truth[k]) << k;

        ProjectParts saved;
        ProjectLoadInfo info;
        ASSERT_TRUE(readProjectBytes(bytesOf(*w), saved, info));
        ASSERT_EQ(dataCount(saved.survey), truth.size());
        for (const source& src : saved.survey.Sources)
            for (const datrec& d : src.data) EXPECT_TRUE(std::isfinite(d.obsRoa) && std::isfinite(d.obsRes));
    }
}

// A line file converted for the open (a URF or a Res2dinv file) and refused there was named by the
// ".w2d" it was converted into, a file the user never saw, and a URF electrode at the largest double
// by the converted file's electrode 6 (the user's electrode 3); a Res3dinv one was taken as a remote
// electrode "INF m away". Each refusal names the user's file (with the line and the electrode where
// its reader sees them), says "too large" of a number past the range, and the survey open before stays.
TEST_F(ImportTest, AFileRefusedForItsCoordinatesIsNamedByTheUsersFile) {
    auto w = makeWindow();
    openSmallSurvey(*w);
    ASSERT_EQ(dataCount(w->appState().survey), 4u) << prompts_.messages.join('|').toStdString();
    const Shown before = shown(*w);
    struct Case {
        const char* name;
        QByteArray bytes; ///< empty: the fixture of that name
        int filter;
        const char* message;
    };
    const Case cases[] = {
        // Two electrodes 1e9 m and more from the others: the mesh cannot span them.
        {"far.urf",
         "far line\r\n:Geometry\r\n1,0,0,0\r\n2,1,0,0\r\n3,2,0,0\r\n4,3,0,0\r\n5,1e9,0,0\r\n6,2e9,0,0\r\n"
         ":Measurement\r\n1,2,3,4,5,100\r\n2,3,4,1,5,100\r\n5,6,3,4,5,100\r\n",
         openfilter::Res2d, "Cannot open far.urf: the coordinates are too large for the mesh"},
        {"far.dat", "far line\r\n1.0\r\n1\r\n3\r\n0\r\n0\r\n0 1 10\r\n1 1 11\r\n0 1e9 12\r\n0\r\n0\r\n0\r\n0\r\n",
         openfilter::Res2d, "Cannot open far.dat: the coordinates are too large for the mesh"},
        {"edge.urf",
         "edge line\r\n:Geometry\r\n1,0,0,0\r\n2,1,0,0\r\n3,1.7976931348623157e308,0,0\r\n4,3,0,0\r\n"
         ":Measurement\r\n1,2,3,4,5,100\r\n2,3,4,1,5,100\r\n",
         openfilter::Res2d,
         "Cannot import edge.urf: line 5 gives electrode 3 the x \"1.7976931348623157e308\", which is too large"},
        {"res3dinv_dblmax_coordinate.dat", {}, openfilter::Res3dinv,
         "Cannot import res3dinv_dblmax_coordinate.dat: line 16 gives electrode C1 the x \"1.7976931348623157e308\", "
         "which is too large"},
    };
    QDir(home_.path()).mkpath("far");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.bytes.isEmpty() ? copyToHome(fixture(c.name), "far")
                                               : writeFile(home_.filePath(QString("far/") + c.name), c.bytes);
        prompts_.messages.clear();
        prompts_.answers = {UserPrompts::Answer::No};
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.filter;
            return QStringList{file};
        };
        w->SpeedButton2Click();
        const std::string messages = prompts_.messages.join('|').toStdString();
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        for (const char* wrong : {".w2d", ".w3d", "INF", "inf ", "electrode 6"})
            EXPECT_EQ(messages.find(wrong), std::string::npos) << wrong << " in " << messages;
        expectUnchanged(*w, before);
    }
}

// Three lines of a 3D survey each loaded with a status count, and the survey collected from their
// "Observed" saves held fewer readings (those without a value); a reading a save spoils was lost
// on the merge without a word. Every reading counted goes on into the merged survey, and what the
// merge leaves out is named.
TEST_F(ImportTest, ThreeLinesCollectedFromTheirSavesKeepEveryReadingCountedAndNameWhatIsLeftOut) {
    // The real line three times, 10 m apart: its electrodes given a y (Syscal's "Spa.5" to "Spa.8").
    std::ifstream in(fixture("syscal_zero_value_readings.csv").toStdString());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
    QStringList saves;
    std::size_t counted = 0;
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::string text = lines[0] + ",Spa.5,Spa.6,Spa.7,Spa.8\r\n";
        const std::string y = std::to_string(10 * k);
        for (std::size_t l = 1; l < lines.size(); ++l) text += lines[l] + "," + y + "," + y + "," + y + "," + y + "\r\n";
        const QString file =
            writeFile(home_.filePath(QString("line%1.csv").arg(k + 1)), QByteArray::fromStdString(text));
        prompts_.answers = {UserPrompts::Answer::No}; // the work in the window is not saved
        prompts_.messages.clear();
        w->openDialog = [&](int& filterIndex) {
            filterIndex = openfilter::Syscal;
            return QStringList{file};
        };
        w->SpeedButton2Click();
        ASSERT_EQ(dataCount(w->appState().survey), 40u) << prompts_.messages.join('|').toStdString();
        EXPECT_EQ(w->statusBar()->currentMessage().toStdString(),
                  "line" + std::to_string(k + 1) + ".csv: 40 readings loaded, 5 readings without a value left out");
        counted += 40;
        saves << home_.filePath(QString("line%1.w3d").arg(k + 1));
        w->saveDialog = [&](int& index) {
            index = 3;
            return saves.back();
        };
        ASSERT_TRUE(w->SpeedButton3Click());
    }
    // The second line's save edited by hand: one resistance spoilt.
    QFile second(saves[1]);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    QList<QByteArray> saved = second.readAll().split('\n');
    second.close();
    QList<QByteArray> words = saved[3].simplified().split(' ');
    words[14] = "nan"; // prof, 12 coordinates, weight, res
    saved[3] = words.join(' ') + '\r';
    writeFile(saves[1], saved.join('\n'));

    test::MultiFilesAnswer multi("Collect survey");
    prompts_.answers = {UserPrompts::Answer::No};
    prompts_.textAnswer = "0 0"; // each file's shift as offered
    prompts_.messages.clear();
    ASSERT_TRUE(w->OpenDataFiles(saves)) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(dataCount(w->appState().survey), counted - 1);
    std::set<double> ys;
    for (const elec& e : w->appState().survey.Electrodes) ys.insert(e.y);
    EXPECT_EQ(ys, (std::set<double>{0, 10, 20})) << "three lines";
    EXPECT_EQ(prompts_.messages, QStringList{"1 reading of line2.w3d has no value and is left out: the resistance "
                                             "\"res\" is not a number on line 4 (\"nan\")."});
    EXPECT_EQ(w->statusBar()->currentMessage().toStdString(),
              "line1.w3d: " + std::to_string(counted - 1) + " readings loaded");
}

// A new user picks a Syscal export in "Open file" under the type the dialog starts on, "Quarvelin
// files", typing its name as that type lists no ".csv": the export is read by the type of its ending,
// as the command line reads it, instead of being refused as holding no usable records. The type
// the user left chosen is the one the dialog offers next time.
TEST_F(ImportTest, AnExportTypedUnderTheFirstFileTypeIsReadByItsEnding) {
    if (!std::filesystem::exists(QV_REALDATA_DIR)) GTEST_SKIP() << "../shared/realdata is absent";
    const QString file = copyToHome(QString(QV_REALDATA_DIR) + "/syscal/dc-2d_syscal.csv", "field");
    // The export's own rows: a header line, then one reading per line.
    std::size_t rows = 0;
    {
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        for (in.readLine(); !in.atEnd();) rows += !in.readLine().trimmed().isEmpty();
    }
    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    EXPECT_EQ(openByTyping(*w, file), "Quarvelin files (*.w3d *.ww3d)");
    for (const QString& m : prompts_.messages) EXPECT_FALSE(m.contains("usable data records")) << m.toStdString();
    EXPECT_EQ(w->windowTitle(), "Quarvelin - [dc-2d_syscal.csv]");
    EXPECT_EQ(w->appState().survey.ProjectTexts[6], SyscalInstrumentName);
    EXPECT_EQ(dataCount(w->appState().survey), rows);
    EXPECT_EQ(w->settings().FilterIndex, openfilter::Quarvelin);
    w->MarkProjectSaved();
}

// A Syscal export of more readings than a survey holds was converted in full (one of 1 GiB held the
// window for 90 s and took 5.6 GB), asked about its readings of negative apparent resistivity, and
// was then refused under the name of its converted copy in the work folder. Chosen in the Open
// dialog, it is refused by its count before any question about its readings, the message naming
// the user's file, the count and the bound, and the survey open before stays as it was.
TEST_F(ImportTest, AnExportOfMoreReadingsThanASurveyHoldsIsRefusedByItsCountNamingIt) {
    // Every other reading of a negative apparent resistivity (V/I of the sign of a dipole-dipole's
    // negative geometric factor).
    QByteArray text = "El-array,xA(m),xB(m),xM(m),xN(m),Rho (Ohm.m),Dev.,M (mV/V),VMN (mV),IAB (mA)\r\n";
    const QByteArray pair = "Mixed,0.00,1.00,2.00,3.00,45.5,0.5,12.0,-250.0,100.0\r\n"
                            "Mixed,0.00,1.00,2.00,3.00,45.5,0.5,12.0,250.0,100.0\r\n";
    text.reserve(text.size() + pair.size() * static_cast<qsizetype>(MaxSurveyReadings / 2 + 1));
    for (std::size_t k = 0; k < MaxSurveyReadings / 2; ++k) text += pair;
    text += pair.left(pair.indexOf('\n') + 1);
    QDir(home_.path()).mkpath("field");
    const QString file = writeFile(home_.filePath("field/whole day.csv"), text);
    text.clear();

    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    const auto fileDialog = w->openDialog;
    openSmallSurvey(*w);
    w->openDialog = fileDialog;
    ASSERT_EQ(dataCount(w->appState().survey), 4u) << prompts_.messages.join('|').toStdString();
    const Shown before = shown(*w);
    prompts_.messages.clear();
    prompts_.questions.clear();
    prompts_.answers = {UserPrompts::Answer::No};

    // The dialog offers the type of the last file opened, Syscal's.
    EXPECT_EQ(openByTyping(*w, file), "Syscal text file (*.txt *.csv)");
    EXPECT_EQ(prompts_.questions.join('|').toStdString(), "Save changes to project?");
    EXPECT_EQ(prompts_.messages.join('|').toStdString(), "Cannot import whole day.csv: it holds 1000001 readings, and "
                                                         "a survey holds at most 1000000, the most an inversion can take.");
    expectUnchanged(*w, before);
    EXPECT_EQ(entries(home_.filePath("field")), QStringList{"whole day.csv"});
    w->MarkProjectSaved();
}

// Guards against the offer to save unsaved work coming after the new file has been read and its
// own questions asked, and against the last survey's misfit plot staying on top of them: the
// user answers the save question first, and the plot is out of the way when the file asks.
TEST_F(ImportTest, SaveQuestionComesFirstAndTheMisfitPlotStaysOutOfTheImport) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({test::Example}));
    ASSERT_TRUE(w->state().ProjectChanged) << "a survey read from data is not saved anywhere";
    ASSERT_NE(w->rmsiter(), nullptr);
    w->rmsiter()->show();
    bool plotShownAtTheFilesQuestion = true;
    prompts_.questions.clear();
    prompts_.onQuestion = [&](const QString& question) {
        if (question.contains("negative apparent resistivity")) plotShownAtTheFilesQuestion = w->rmsiter()->isVisible();
    };
    // Not saved; the one reading of negative apparent resistivity (a Wenner row, -50 mV) keeps its sign.
    prompts_.answers = {UserPrompts::Answer::No, UserPrompts::Answer::No};
    const QString file = copyToHome(fixture("skala_survey.csv"), "skala");
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Skala;
        return QStringList{file};
    };
    w->SpeedButton2Click();
    prompts_.onQuestion = nullptr;
    EXPECT_EQ(prompts_.questions,
              (QStringList{"Save changes to project?", "1 of 4 readings has a negative apparent resistivity. Use absolute "
                                                       "values? (No keeps the signs.)"}));
    EXPECT_FALSE(plotShownAtTheFilesQuestion);
    EXPECT_EQ(w->windowTitle(), "Quarvelin - [skala_survey.csv]");
    EXPECT_FALSE(w->rmsiter()->isVisible()) << "the plot was the last survey's";
}

TEST_F(ImportTest, EveryFileTypeReachesItsReader) {
    struct Case {
        int filter;
        QStringList files; ///< fixtures, copied into a folder of their own
        std::deque<UserPrompts::Answer> answers;
        std::size_t data;
        const char* instrument;
        int selected = 1; ///< how many of the files the dialog hands over
        std::size_t topography = 0; ///< points of a ".trn" file beside the first, when checked
        const char* note = "";      ///< part of the import's one message; none when empty
    };
    using A = UserPrompts::Answer;
    const Case cases[] = {
        // Two of its five readings hold fewer fields than most and are left out; two of the three
        // others are dipoles of positive V/I, a negative geometric factor (1/5 - 1/7.5 - 1/2.5 + 1/5
        // and the like): asked, and Yes makes them absolute values.
        {openfilter::Res2d, {"line.urf", "line.trn"}, {A::Yes}, 3, "", 1, 0,
         "2 of the 3 readings had a negative apparent resistivity"},
        // A datum of value 0, and two rows without a potential or a current: no readings, named.
        {openfilter::Res2d, {"res2dinv_pole_dipole.dat"}, {}, 6, "", 1, 0,
         "1 reading has no value and is left out: the value is 0 on line 15."},
        {openfilter::Geosoft, {"geosoft_pldp.dat"}, {A::Yes}, 5, "", 1, 0,
         "2 readings have no value and are left out: the potential \"VP\" is not a number on line 9 (\"*\"); the "
         "current \"I\" is 0 on line 10."},
        // All six V/I are negative, every Rho positive: nothing is asked, and the one message names
        // the chargeability column.
        {openfilter::Syscal, {"syscal_blanks.txt"}, {}, 6, SyscalInstrumentName, 1, 0,
         "is imported as the apparent chargeability"},
        // One in-line dipole of positive V/I (C1 0, C2 2, P1 4, P2 6): after the phase question the sign
        // question, and No keeps the sign.
        {openfilter::Res3dinv, {"res3dinv_general.dat"}, {A::Yes, A::No}, 19, "", 1, 0,
         "1 of the 19 readings has a negative apparent resistivity; their signs are kept."},
        // Its chargeabilities come from phases: the note says so.
        {openfilter::Lgm, {"lgm_small.tx0"}, {}, 7, LgmInstrumentName, 1, 0, "are derived from the phases"},
        // Its last row has no second IP value: named.
        {openfilter::Abem, {"abem_small.txt"}, {}, 4, AbemInstrumentName, 1, 0,
         "1 IP value is left out: the IP window \"IP #2(mV/V)\" is empty on line 8."},
        {openfilter::Agi, {"agi_line_ip.stg", "agi_line_ip.trn"}, {}, 3, AgiInstrumentName, 1, 6},
        {openfilter::Gdd, {"gdd_lines.gdd"}, {}, 4, GddInstrumentName},
        // One of its readings is negative: the user keeps its sign.
        {openfilter::Skala, {"skala_survey.csv"}, {A::No}, 4, "", 1, 0,
         "1 of the 4 readings has a negative apparent resistivity; their signs are kept."},
        {openfilter::Smartem, {"smartem_a.ip", "smartem_b.ip"}, {A::No}, 5, "", 2},
        // Its -3.5 stands on a Wenner row of positive factor (A buried 0.5 m): the one negative.
        {openfilter::Ertlab, {"ertlab_words.data"}, {A::Yes}, 3, "", 1, 0,
         "1 of the 3 readings had a negative apparent resistivity"},
        // Its Wenner-beta row gives C1 as the word "x": no reading, named.
        {openfilter::GfInstruments, {"gf_survey.3dm"}, {}, 5, GfInstrumentsName, 1, 0,
         "1 reading is left out: the x of electrode C1 is not a number on line 9 (\"x\")."},
        // Two boreholes: the borehole question is put, and every row keeps its electrodes apart.
        {openfilter::Syscal, {"syscal_crosshole.csv"}, {A::Yes}, 72, SyscalInstrumentName, 1, 0,
         "is imported as the apparent chargeability"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string trace = "file type " + std::to_string(c.filter) + ": " + c.files[0].toStdString();
        SCOPED_TRACE(trace);
        const QString folder = "case" + QString::number(k++);
        QStringList selected;
        for (const QString& f : c.files) {
            const QString copy = copyToHome(fixture(f.toUtf8().constData()), folder);
            if (selected.size() < c.selected) selected << copy;
        }
        const QString first = selected.first();
        const QStringList before = entries(home_.filePath(folder));
        auto w = makeWindow();
        const QStringList recent = w->FileMenuOpens1().files().Entries();
        prompts_.messages.clear();
        prompts_.answers.assign(c.answers.begin(), c.answers.end());
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.filter;
            return selected;
        };
        w->SpeedButton2Click();
        if (*c.note) {
            ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
            EXPECT_TRUE(prompts_.messages[0].contains(c.note)) << prompts_.messages[0].toStdString();
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        }
        EXPECT_TRUE(prompts_.answers.empty()) << "every question was put";
        EXPECT_EQ(w->windowTitle(), "Quarvelin - [" + QFileInfo(first).fileName() + "]");
        EXPECT_EQ(dataCount(w->appState().survey), c.data);
        EXPECT_EQ(w->appState().survey.ProjectTexts[6], c.instrument);
        if (c.topography > 0) {
            EXPECT_EQ(w->appState().mesh.TopoPoints.size(), c.topography);
        }
        EXPECT_EQ(w->settings().FilterIndex, c.filter);
        // Converted files go into the work folder and are gone after the open; the input's folder
        // and the recent files stay as they were.
        EXPECT_TRUE(entries(w->workFolderPath()).isEmpty()) << entries(w->workFolderPath()).join(' ').toStdString();
        EXPECT_EQ(entries(home_.filePath(folder)), before);
        EXPECT_EQ(w->FileMenuOpens1().files().Entries(), recent);
    }
}

// A ".trn" beside an AGI or URF file that is no file (a named pipe, a device) was passed over
// without a word: the data are imported without it, and the notes name it.
TEST_F(ImportTest, ATopographyBesideThatIsNoFileIsNamedInTheNotes) {
    struct Case {
        int filter;
        const char* data;
        const char* trn;
        bool pipe; ///< a named pipe; else a link to /dev/zero
        std::deque<UserPrompts::Answer> answers;
        const char* why;
    };
    using A = UserPrompts::Answer;
    const Case cases[] = {
        {openfilter::Agi, "agi_line_ip.stg", "agi_line_ip.trn", true, {}, "it is a named pipe, not a file."},
        {openfilter::Res2d, "line.urf", "line.trn", false, {A::Yes}, "it is a device, not a file."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const QString folder = "trn" + QString::number(k++);
        const QString data = copyToHome(fixture(c.data), folder);
        const std::string trn = home_.filePath(folder + "/" + c.trn).toStdString();
        if (c.pipe)
            ASSERT_EQ(::mkfifo(trn.c_str(), 0600), 0);
        else
            std::filesystem::create_symlink("/dev/zero", trn);
        auto w = makeWindow();
        prompts_.messages.clear();
        prompts_.answers.assign(c.answers.begin(), c.answers.end());
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.filter;
            return QStringList{data};
        };
        w->SpeedButton2Click();
        EXPECT_GT(dataCount(w->appState().survey), 0u) << prompts_.messages.join('|').toStdString();
        ASSERT_FALSE(prompts_.messages.isEmpty());
        EXPECT_TRUE(prompts_.messages[0].startsWith(QString("The topography file %1 beside %2 is not read: %3")
                                                        .arg(c.trn, c.data, c.why)))
            << prompts_.messages[0].toStdString();
    }
}

// A file whose read fails was refused with its reason three times over ("it cannot be read
// (cannot read PATH: it cannot be read (...)))").
TEST_F(ImportTest, AFailedReadSaysItsReasonOnce) {
    QDir(home_.path()).mkpath("mem");
    const QString file = home_.filePath("mem/mem.csv");
    std::filesystem::create_symlink("/proc/self/mem", file.toStdString());
    auto w = makeWindow();
    prompts_.messages.clear();
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Syscal;
        return QStringList{file};
    };
    w->SpeedButton2Click();
    EXPECT_EQ(prompts_.messages, QStringList{"Cannot import mem.csv: reading it fails (Input/output error)."});
    EXPECT_EQ(dataCount(w->appState().survey), 0u);
}

TEST_F(ImportTest, RefusedFileShowsWhyAndChangesNothing) {
    auto w = makeWindow();
    openSmallSurvey(*w);
    ASSERT_EQ(dataCount(w->appState().survey), 4u) << prompts_.messages.join('|').toStdString();
    const Shown before = shown(*w);
    const int meshWindows = meshWindowShown_;

    QDir(home_.path()).mkpath("bad");
    struct Case {
        int filter;
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {openfilter::Syscal, "no header.csv", "a,b,c\r\n1,2,3\r\n", "no header line"},
        {openfilter::Res2d, "cut.dat", "line\r\n1\r\n1\r\n5\r\n0\r\n0\r\n0 1 10\r\n1 1 11\r\n", "declares 5 data lines"},
        {openfilter::Lgm, "nul.tx0", QByteArray("* Data ***\r\n\0\r\n", 15), "NUL"},
        {openfilter::Res3dinv, "short.dat", "t\r\n4\r\n4\r\n1\r\n1\r\n2\r\n0 0 1 0 5\r\n", "no block of 16"},
        {openfilter::Geosoft, "names.dat", "C1X P1X ARES\r\n", "no data lines"},
        {openfilter::Abem, "log.txt", "Filename: x\r\nMeasurement done\r\n", "no line of column names"},
        {openfilter::Agi, "empty.stg", "Type: 3D\r\nRecords: 0\r\nUnit: meter\r\n", "data rows"},
        {openfilter::Gdd, "header.gdd", "Tx1 Tx2 Rx1 Rx2 Vp In\r\n", "no line of column names"},
        {openfilter::Skala, "no u.csv", "A,B,M,N,I\r\n0,3,1,2,100\r\n", "no column U"},
        {openfilter::Smartem, "plain.ip", "1 2 3\r\n", "no line of column names"},
        {openfilter::Ertlab, "blocks.data", "#data_start\r\n1 2 3 4 5\r\n", "#elec_start"},
        {openfilter::GfInstruments, "aresii.3dm", "C1[el] C2[el] P1[el] P2[el] U[mV] I[mA] AppRes\r\n1 2 3 4 5 6 7\r\n",
         "C1x or C2x"},
        // One record naming 100,000 IP windows before 100,000 empty lines: once 80 GB asked for and
        // the program ended.
        {openfilter::Agi, "windows.stg",
         "Type: 2D\r\n\r\n\r\n1,USER,0,0,5.0,3,81,87.0,S2D,0,0,3,0,1,0,2,0,IP:,1000" + QByteArray(",0").repeated(100000) +
             ",*\n" + QByteArray(100000, '\n'),
         "fewer than two usable data rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(home_.filePath(QString("bad/") + c.name), c.bytes);
        prompts_.messages.clear();
        // The open survey is unsaved: the offer to save it comes before the file is read.
        prompts_.questions.clear();
        prompts_.answers = {UserPrompts::Answer::No};
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.filter;
            return QStringList{file};
        };
        w->SpeedButton2Click();
        EXPECT_EQ(prompts_.questions.value(0), "Save changes to project?");
        ASSERT_EQ(prompts_.messages.size(), 1);
        EXPECT_TRUE(prompts_.messages[0].contains(c.name)) << prompts_.messages[0].toStdString();
        EXPECT_TRUE(prompts_.messages[0].contains(c.reason)) << prompts_.messages[0].toStdString();
        expectUnchanged(*w, before);
        EXPECT_EQ(entries(home_.filePath("bad")).size(), static_cast<int>(&c - cases) + 1) << "nothing beside the file";
    }
    EXPECT_EQ(meshWindowShown_, meshWindows);
}

// Guards against several files chosen for a reader of one file, of which only the first was read
// without a word. Two Syscal exports of one line picked together (the second date with every Rho and
// Vp doubled, as the instrument would write them) are each converted and read together as several
// files of this program are, the "Multi-files case" question saying how: "Collect Res" makes each
// export a time-lapse channel of its own readings, twice the first's in the second. A file its
// reader refuses stops the whole open, named, and leaves the survey and the work folder as they were.
TEST_F(ImportTest, SeveralFilesForAReaderOfOneAreReadTogether) {
    const QString real = QV_REALDATA_DIR "/syscal/ip-2d_syscal.csv";
    if (!QFileInfo::exists(real)) GTEST_SKIP() << "no real data here";
    QFile in(real);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray first = in.readAll();
    QByteArray doubled;
    const QList<QByteArray> lines = first.split('\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QList<QByteArray> fields = lines[k].split(',');
        for (int column : {6, 10}) { // Rho, Vp
            if (k == 0 || fields.size() <= column) continue;
            const QByteArray text = fields[column].trimmed();
            bool number = false;
            const double v = text.toDouble(&number);
            const qsizetype point = text.indexOf('.');
            if (number) fields[column] = QByteArray::number(2 * v, 'f', point < 0 ? 0 : int(text.size() - point - 1));
        }
        doubled += fields.join(',') + (k + 1 < lines.size() ? "\n" : "");
    }
    QDir(home_.path()).mkpath("dates");
    const QString day1 = writeFile(home_.filePath("dates/day1.csv"), first);
    const QString day2 = writeFile(home_.filePath("dates/day2.csv"), doubled);
    const QString junk = writeFile(home_.filePath("dates/junk.csv"), "a,b,c\r\n1,2,3\r\n");
    const QStringList beside = entries(home_.filePath("dates"));

    auto w = makeWindow();
    auto open = [&](const QStringList& files) {
        w->openDialog = [files](int& filterIndex) {
            filterIndex = openfilter::Syscal;
            return files;
        };
        w->SpeedButton2Click();
    };
    open({day1});
    const std::size_t readings = dataCount(w->appState().survey);
    ASSERT_GT(readings, 300u) << prompts_.messages.join('|').toStdString();

    prompts_.messages.clear();
    prompts_.answers = {UserPrompts::Answer::No}; // "Save changes to project?"
    test::MultiFilesAnswer collect("Collect Res");
    open({day1, day2});
    EXPECT_EQ(collect.answered, 1) << "the question of several files was put";
    const SurveyState& s = w->appState().survey;
    ASSERT_EQ(s.Channels.size(), 2u) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(s.Channels[0].name, "day1");
    EXPECT_EQ(s.Channels[1].name, "day2");
    EXPECT_EQ(dataCount(s), readings) << "the readings of one export, each with two dates";
    std::size_t compared = 0;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            ASSERT_EQ(d.chObs.size(), 2u);
            if (isNoValue(d.chObs[0])) continue;
            ASSERT_FALSE(isNoValue(d.chObs[1]));
            EXPECT_NEAR(d.chObs[1], 2.0 * d.chObs[0], 1e-9 * std::fabs(d.chObs[0]));
            ++compared;
        }
    EXPECT_GT(compared, 300u);
    EXPECT_EQ(s.ProjectTexts[6], SyscalInstrumentName);
    EXPECT_EQ(w->windowTitle(), "Quarvelin - [day1.csv]");
    EXPECT_TRUE(entries(w->workFolderPath()).isEmpty()) << entries(w->workFolderPath()).join(' ').toStdString();
    EXPECT_EQ(entries(home_.filePath("dates")), beside);

    // A file the reader refuses: named, and nothing changes.
    const Shown before = shown(*w);
    prompts_.messages.clear();
    prompts_.answers = {UserPrompts::Answer::No};
    open({day1, junk});
    // The notes of the first file, named, then the refusal of the second.
    ASSERT_EQ(prompts_.messages.size(), 2) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(prompts_.messages[0].startsWith("day1.csv:\n")) << prompts_.messages[0].toStdString();
    EXPECT_TRUE(prompts_.messages[1].startsWith("Cannot import junk.csv: ")) << prompts_.messages[1].toStdString();
    EXPECT_EQ(collect.answered, 1) << "nothing to combine";
    expectUnchanged(*w, before);
}

/// Works the "2D to 3D converter" each time "Collect from 2D" shows it: keeps its title, lets
/// `edit` change the fields of showing n (from 0), and presses OK as a user does.
class ConverterUser : public QObject {
public:
    explicit ConverterUser(Tlineto3d& converter, std::function<void(Tlineto3d&, int)> edit = nullptr)
        : converter_(converter), edit_(std::move(edit)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!converter_.isVisible() || QApplication::activeModalWidget() != &converter_) return;
            titles << converter_.windowTitle();
            if (edit_) edit_(converter_, static_cast<int>(titles.size()) - 1);
            QTest::mouseMove(converter_.BitBtn1);
            QTest::mouseClick(converter_.BitBtn1, Qt::LeftButton);
        });
        timer_.start();
    }
    QStringList titles;

private:
    Tlineto3d& converter_;
    std::function<void(Tlineto3d&, int)> edit_;
    QTimer timer_;
};

/// Types `text` over what a converter field holds, as a user does.
void typeInto(QLineEdit* field, const QString& text) {
    QTest::mouseMove(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

/// Places the line of the converter along y = `y` from where it offers.
void placeAlongY(Tlineto3d& converter, const QString& y) {
    typeInto(converter.Edit4, y);
    typeInto(converter.Edit6, y);
}

class CollectTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        for (int d = 0; d < 2; ++d) {
            const QString source = QString(QV_REALDATA_DIR "/../repro/syscal_pair_day%1.csv").arg(d + 1);
            if (!QFileInfo::exists(source)) GTEST_SKIP() << "no " << source.toStdString();
            // Named as a user names two dates of one line.
            dates_ << copyToHome(source, "dates");
            const QString named = home_.filePath(QString("dates/day%1.csv").arg(d + 1));
            ASSERT_TRUE(QFile::rename(dates_.back(), named));
            dates_.back() = named;
        }
    }
    /// Both dates chosen together under the Syscal type, combined as the "Multi-files case" answer `mode`.
    void collect(TripMainForm& w, const char* mode) {
        test::MultiFilesAnswer answer(mode);
        w.openDialog = [this](int& filterIndex) {
            filterIndex = openfilter::Syscal;
            return dates_;
        };
        w.SpeedButton2Click();
        EXPECT_EQ(answer.answered, 1);
    }
    /// The "Set XY shifts" boxes among the questions put.
    QStringList shiftBoxes() const {
        return prompts_.questions.filter(QRegularExpression("^Set XY shifts"));
    }
    /// The y of every electrode of the survey, once each.
    static std::set<double> electrodeYs(const SurveyState& s) {
        std::set<double> ys;
        for (const elec& e : s.Electrodes) ys.insert(e.y);
        return ys;
    }

    QStringList dates_;
};

// Guards against "Collect Res" and "Collect from 2D" of Syscal exports dropping their IP without a
// word while each export's note says its windows are imported. Two dates of a real line (20
// readings, "M" and the windows M1 to M20) collected in each way: what a way keeps holds the
// export's own numbers, read apart from the program, and what it leaves is named, with why.
TEST_F(CollectTest, CollectedDatesKeepTheirIpOrSayWhyNot) {
    std::map<std::array<double, 4>, std::vector<double>> chargeability[2], windows[2];
    for (int d = 0; d < 2; ++d) {
        chargeability[d] = test::syscalPerCent(dates_[d].toStdString(), {"M"});
        windows[d] = test::syscalWindows(dates_[d].toStdString());
        ASSERT_EQ(windows[d].size(), 20u);
    }
    const std::string tail = " of day1.csv and day2.csv are left out: ";
    enum class Kept { Nothing, ChargeabilityPerDate, Chargeability, Windows };
    struct Case {
        const char* mode;
        Kept kept;
        std::string note; ///< what is said of the IP left out; empty: nothing is
        std::size_t readings;
    };
    const Case cases[] = {
        {"Collect Res", Kept::Nothing,
         "The chargeability (\"eta_a\") and the IP windows (\"ipi1\" to \"ipi20\")" + tail +
             "\"Collect Res\" collects the resistivity of each file as that file's channel of a time-lapse survey, "
             "which holds no chargeability; opened alone, a file keeps them.",
         20},
        {"Collect IP", Kept::ChargeabilityPerDate,
         "The IP windows (\"ipi1\" to \"ipi20\")" + tail +
             "\"Collect IP\" collects the chargeability (\"eta_a\") of each file as that file's channel, and no other "
             "channel; opened alone, a file keeps them.",
         20},
        {"Collect from 2D", Kept::Chargeability,
         "The IP windows (\"ipi1\" to \"ipi20\")" + tail +
             "\"Collect from 2D\" reads the resistivity and the chargeability of each line, not its channels; "
             "\"Collect survey\" keeps them.",
         40},
        {"Collect survey", Kept::Windows, "", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto w = makeWindow();
        prompts_.messages.clear();
        // The second date is put 10 m beside the first, by its shift or in the converter.
        prompts_.textAnswers = {"0 0", "0 10"};
        ConverterUser converter(w->lineto3d(), [](Tlineto3d& t, int n) {
            if (n == 1) placeAlongY(t, "10");
        });
        collect(*w, c.mode);
        const SurveyState& s = w->appState().survey;
        ASSERT_EQ(dataCount(s), c.readings) << prompts_.messages.join('|').toStdString();
        const QStringList said = prompts_.messages.filter(QString::fromStdString(tail));
        EXPECT_EQ(said.join('|').toStdString(), c.note);

        std::size_t compared = 0;
        for (const source& src : s.Sources)
            for (const datrec& d : src.data) {
                const auto& e = s.Electrodes;
                const auto key = test::electrodeKey(e[src.a].x, e[src.b].x, e[d.m].x, e[d.n].x);
                const int date = e[d.m].y == 10.0 ? 1 : 0;
                switch (c.kept) {
                case Kept::Nothing: EXPECT_TRUE(isNoValue(d.obsIp)); break;
                case Kept::ChargeabilityPerDate:
                    ASSERT_EQ(d.chObs.size(), 2u);
                    for (int k = 0; k < 2; ++k) EXPECT_NEAR(d.chObs[k], chargeability[k].at(key)[0], 1e-9);
                    break;
                case Kept::Chargeability: EXPECT_NEAR(d.obsIp, chargeability[date].at(key)[0], 1e-9); break;
                case Kept::Windows:
                    ASSERT_EQ(d.chObs.size(), 20u);
                    for (int k = 0; k < 20; ++k) EXPECT_NEAR(d.chObs[k], windows[date].at(key)[k], 1e-9) << k;
                    break;
                }
                ++compared;
            }
        EXPECT_EQ(compared, c.readings);
        EXPECT_EQ(w->appState().model.ParamPresent[1], c.kept == Kept::Nothing ? 0 : 1);
    }
}

// Guards against "Set XY shifts" titled with the copy in the work folder the export was converted
// into, and against its Cancel that went on with no shift: the box names the user's file, and
// Cancel at the second date stops the collect with the survey before as it was. The converter of
// "Collect from 2D" names the user's files as well.
TEST_F(CollectTest, ShiftBoxNamesTheUsersFileAndItsCancelKeepsTheSurveyBefore) {
    auto w = makeWindow();
    openSmallSurvey(*w);
    ASSERT_EQ(dataCount(w->appState().survey), 4u) << prompts_.messages.join('|').toStdString();
    const Shown before = shown(*w);
    const int meshWindows = meshWindowShown_;

    prompts_.messages.clear();
    prompts_.questions.clear();
    prompts_.answers = {UserPrompts::Answer::No}; // "Save changes to project?"
    prompts_.textAnswers = {"0 0", std::nullopt};
    collect(*w, "Collect survey");
    EXPECT_EQ(prompts_.questions.join('|').toStdString(),
              "Save changes to project?|Set XY shifts for sub-survey, day1.csv|Set XY shifts for sub-survey, day2.csv");
    EXPECT_EQ(prompts_.lastTextValue, "0 0");
    // Only each export's notes from its conversion: a cancel is no refusal to be said.
    EXPECT_EQ(prompts_.messages.size(), 2) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(prompts_.messages.filter(QRegularExpression("^day[12][.]csv:\n")), prompts_.messages);
    expectUnchanged(*w, before);
    EXPECT_EQ(meshWindowShown_, meshWindows);

    prompts_.answers = {UserPrompts::Answer::No};
    ConverterUser converter(w->lineto3d(), [](Tlineto3d& t, int n) {
        if (n == 1) placeAlongY(t, "10");
    });
    collect(*w, "Collect from 2D");
    EXPECT_EQ(converter.titles.join('|').toStdString(), "day1.csv|day2.csv");
    EXPECT_EQ(dataCount(w->appState().survey), 40u) << prompts_.messages.join('|').toStdString();
}

// Guards against collected files that lie on one place (each date of a line at the first one's
// place, as the default shift "0 0" and the converter's offer put them) made into a survey without
// a word. The question comes before the survey is made; Yes goes back to the shift or the
// converter of that file, No collects the files where they are.
TEST_F(CollectTest, FilesOnOnePlaceAreSaidToCoincideBeforeTheSurveyIsMade) {
    const QString asked = "Every electrode of day2.csv lies where an electrode of day1.csv lies: ";
    const QString surveys = asked + "the surveys coincide. Give day2.csv another shift? (\"Collect Res\" collects "
                                    "files of one place as the dates of a time-lapse survey.)";
    const QString lines = asked + "the lines coincide. Place day2.csv again?";
    struct Case {
        const char* mode;
        std::deque<std::optional<QString>> shifts;
        std::deque<UserPrompts::Answer> answers;
        int converterShowings; ///< "Collect from 2D": the second date goes to y = 10 at the third
        QStringList questions;
        int shiftBoxes;
        std::set<double> ys;
    };
    using A = UserPrompts::Answer;
    const Case cases[] = {
        {"Collect survey", {"0 0", "0 0"}, {A::No}, 0, {surveys}, 2, {0.0}},
        {"Collect survey", {"0 0", "0 0", "0 10"}, {A::Yes}, 0, {surveys}, 3, {0.0, 10.0}},
        {"Collect survey", {"0 0", "0 10"}, {}, 0, {}, 2, {0.0, 10.0}},
        {"Collect survey", {"5 0", "0 0"}, {}, 0, {}, 2, {0.0}}, // half the second's electrodes elsewhere
        {"Collect from 2D", {}, {A::No}, 2, {lines}, 0, {0.0}},
        {"Collect from 2D", {}, {A::Yes}, 3, {lines}, 0, {0.0, 10.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(&c - cases));
        auto w = makeWindow();
        prompts_.messages.clear();
        prompts_.questions.clear();
        prompts_.textAnswers = c.shifts;
        prompts_.answers = c.answers;
        std::vector<std::size_t> readingsAtQuestion;
        std::vector<int> meshWindowsAtQuestion;
        const int meshWindows = meshWindowShown_;
        prompts_.onQuestion = [&](const QString&) {
            readingsAtQuestion.push_back(dataCount(w->appState().survey));
            meshWindowsAtQuestion.push_back(meshWindowShown_ - meshWindows);
        };
        ConverterUser converter(w->lineto3d(), [](Tlineto3d& t, int n) {
            if (n == 2) placeAlongY(t, "10");
        });
        collect(*w, c.mode);
        prompts_.onQuestion = nullptr;
        EXPECT_EQ(prompts_.questions.filter(QRegularExpression("^Every electrode")).join('|').toStdString(),
                  c.questions.join('|').toStdString());
        EXPECT_EQ(shiftBoxes().size(), c.shiftBoxes);
        EXPECT_EQ(converter.titles.size(), c.converterShowings);
        EXPECT_EQ(readingsAtQuestion, std::vector<std::size_t>(c.questions.size(), 0u)) << "no survey yet";
        EXPECT_EQ(meshWindowsAtQuestion, std::vector<int>(c.questions.size(), 0)) << "no mesh yet";
        EXPECT_EQ(dataCount(w->appState().survey), 40u) << prompts_.messages.join('|').toStdString();
        EXPECT_EQ(electrodeYs(w->appState().survey), c.ys);
    }
}

// Guards against an exception inside an importer ending the program: memory running out in the
// middle of an import (here while its question about negative readings is put) refuses the file
// by name and leaves the open survey, the caption, the recent files and the work folder as they
// were.
TEST_F(ImportTest, ImporterThatThrowsLeavesTheOpenSurvey) {
    auto w = makeWindow();
    openSmallSurvey(*w);
    ASSERT_EQ(dataCount(w->appState().survey), 4u) << prompts_.messages.join('|').toStdString();
    const Shown before = shown(*w);
    const int meshWindows = meshWindowShown_;

    QDir(home_.path()).mkpath("signed");
    const QString file = writeFile(home_.filePath("signed/signed line.stg"),
                                   "Type: 2D\r\n\r\n\r\n"
                                   "1,USER,0,0,-5.0,3,81,87.0,S2D,0,0,3,0,1,0,2,0\r\n"
                                   "2,USER,0,0,-6.0,3,81,87.0,S2D,1,0,4,0,2,0,3,0\r\n");
    prompts_.messages.clear();
    prompts_.questions.clear();
    // The open survey is not saved first; the importer's own question then runs out of memory.
    prompts_.answers = {UserPrompts::Answer::No};
    prompts_.onQuestion = [](const QString& question) {
        if (question.contains("negative apparent resistivity")) throw std::bad_alloc();
    };
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Agi;
        return QStringList{file};
    };
    w->SpeedButton2Click();
    prompts_.onQuestion = nullptr;

    ASSERT_EQ(prompts_.questions.size(), 2) << "the import got as far as its question";
    EXPECT_EQ(prompts_.questions[0], "Save changes to project?");
    ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(prompts_.messages[0], "Cannot import signed line.stg: reading it needs more memory than there is.");
    expectUnchanged(*w, before);
    EXPECT_EQ(meshWindowShown_, meshWindows);
    EXPECT_EQ(entries(home_.filePath("signed")), QStringList{"signed line.stg"});
}

TEST_F(ImportTest, InstrumentFileWhoseElectrodesCannotBePlacedIsNotImported) {
    // Guards against a file whose electrodes were piled onto the surface being reported as imported:
    // each hole, given by depths, also holds two electrodes at or above the surface.
    auto w = makeWindow();
    const std::vector<std::uint8_t> before = bytesOf(*w);
    QDir(home_.path()).mkpath("holes");
    const QString file = writeFile(home_.filePath("holes/two collars.csv"),
                                   "xA(m),zA(m),xB(m),zB(m),xM(m),zM(m),xN(m),zN(m),Rho (Ohm.m),VMN (mV),IAB (mA)\r\n"
                                   "0,0.5,0,-1,10,0.5,10,-1,50,1.5,100\r\n"
                                   "0,0,0,-2,10,0,10,-2,50,1.4,100\r\n");
    prompts_.messages.clear();
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Syscal;
        return QStringList{file};
    };
    w->SpeedButton2Click();
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("cannot be placed")) << prompts_.messages[0].toStdString();
    // The message says it; no survey is open for the status bar to name.
    EXPECT_EQ(w->statusBar()->currentMessage().toStdString(), "");
    EXPECT_TRUE(bytesOf(*w) == before);
    EXPECT_TRUE(entries(w->workFolderPath()).isEmpty()) << entries(w->workFolderPath()).join(' ').toStdString();
    EXPECT_EQ(meshWindowShown_, 0);
}

TEST_F(ImportTest, RealInstrumentFilesThroughTheirTypes) {
    if (!std::filesystem::exists(QV_REALDATA_DIR)) GTEST_SKIP() << "../shared/realdata is absent";
    struct Case {
        int filter;
        const char* file;
        std::deque<UserPrompts::Answer> answers;
        std::size_t data; ///< every record of the file is a datum of the survey
        const char* instrument;
        const char* note = "";       ///< the import's note, shown to the user; none when empty
        bool signedData = false;     ///< the survey keeps the signs of its readings
        std::size_t ipChannels = 0;  ///< IP windows of the file
    };
    using A = UserPrompts::Answer;
    const Case cases[] = {
        // Its IP_WindowSecList holds the delay and 20 window widths.
        {openfilter::Abem, "abem_ls_txt/Project2_G7_ABMN_1.txt", {}, 27, AbemInstrumentName, "", false, 20},
        // Every resistance of this export is negative and every Rho-a positive: nothing is asked.
        {openfilter::Abem, "abem_ls_txt/Project2_DDN6_R_S_1.txt", {}, 134, AbemInstrumentName},
        // Five apparent resistivities of the line (the file's own column) are negative: the note says
        // whether their signs were kept or dropped.
        {openfilter::Agi, "supersting_stg/sting_2D_noIP.stg", {A::No}, 712, AgiInstrumentName,
         "5 of the 712 readings have a negative apparent resistivity; their signs are kept.", true},
        {openfilter::Agi, "supersting_stg/sting_2D_noIP.stg", {A::Yes}, 712, AgiInstrumentName,
         "5 of the 712 readings had a negative apparent resistivity; the readings are imported as absolute values, "
         "as asked."},
        // 13 of its Appres are negative.
        {openfilter::Ertlab, "ertlab_data/DAS-1_2D_DC.data", {A::Yes}, 925, "",
         "13 of the 925 readings had a negative apparent resistivity; the readings are imported as absolute values, "
         "as asked."},
        // Eight IP window values are beyond 100 %: left out, and named by their lines in the same message.
        {openfilter::Ertlab, "ertlab_data/DAS-1_3D_IPDC.data", {A::Yes}, 1428, "",
         "8 IP values are left out: IP window 1 is past any chargeability (100 %) on lines 198, 202, 205, 210, 211 "
         "and 924; IP window 2 is past any chargeability (100 %) on lines 210 and 211.",
         false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = copyToHome(QString(QV_REALDATA_DIR) + "/" + c.file, "real");
        auto w = makeWindow();
        prompts_.messages.clear();
        prompts_.answers.assign(c.answers.begin(), c.answers.end());
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.filter;
            return QStringList{file};
        };
        w->SpeedButton2Click();
        if (*c.note) {
            ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
            EXPECT_TRUE(prompts_.messages[0].contains(c.note)) << prompts_.messages[0].toStdString();
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        }
        EXPECT_TRUE(prompts_.answers.empty()) << "every question was put";
        EXPECT_EQ(dataCount(w->appState().survey), c.data);
        EXPECT_EQ(w->appState().survey.SignedDataAllowed, c.signedData);
        std::size_t ip = 0;
        for (const timelapsrec& channel : w->appState().survey.Channels) ip += channel.kind == ChannelIpWindow;
        EXPECT_EQ(ip, c.ipChannels);
        EXPECT_EQ(w->appState().survey.ProjectTexts[6], c.instrument);
        EXPECT_EQ(w->windowTitle(), "Quarvelin - [" + QFileInfo(file).fileName() + "]");
        EXPECT_TRUE(w->statusBar()->currentMessage().contains(QString::number(c.data) + " readings loaded"))
            << w->statusBar()->currentMessage().toStdString();
    }
}

/// The role of grid column `column`, as the user picks it from the drop-down of row 0.
void pickRole(Texpdfrm& form, int column, const QString& role) {
    QTableWidget* grid = form.AdvStringGrid1;
    grid->setCurrentCell(0, column);
    const QModelIndex cell = grid->model()->index(0, column);
    grid->edit(cell);
    auto* box = qobject_cast<QComboBox*>(grid->indexWidget(cell));
    ASSERT_NE(box, nullptr) << "column " << column;
    box->setCurrentText(role);
    // Leaving the cell commits the editor.
    grid->setCurrentCell(1, column);
    ASSERT_EQ(grid->item(0, column)->text(), role);
}

/// A double click on the role of `column`, as the grid reports it (synthesised double clicks
/// reach a view's viewport only when the press before them did not start an edit).
void doubleClickRole(Texpdfrm& form, int column) { emit form.AdvStringGrid1->cellDoubleClicked(0, column); }

/// "Import text/excel" of `w` on `file`; `act` works the "Imported data" window as soon as it is
/// shown and closes it. Returns whether the survey was loaded.
bool importTable(TripMainForm& w, const QString& file, const std::function<void(Texpdfrm&)>& act) {
    w.importTableDialog = [file] { return file; };
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, &w, [&] {
        auto* form = qobject_cast<Texpdfrm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        driver.stop();
        act(*form);
    });
    driver.start();
    const bool loaded = w.Datatextexcel1Click();
    driver.stop();
    return loaded;
}

TEST_F(ImportTest, TableImportThroughTheFileMenu) {
    // One table as comma-separated text and as two kinds of workbook gives one converted file.
    const QString golden = QString(QV_SOURCE_DIR) + "/tests/import/golden/table.w3d";
    std::string expected;
    {
        std::ifstream in(golden.toStdString(), std::ios::binary);
        expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(expected.empty()) << golden.toStdString();
    for (const char* name : {"table.csv", "table.xlsx", "table.xls"}) {
        SCOPED_TRACE(name);
        const QString file = copyToHome(fixture((std::string("sheets/") + name).c_str()), "tables");
        auto w = makeWindow();
        prompts_.messages.clear();
        std::string written;
        QStringList shown;
        const bool loaded = importTable(*w, file, [&](Texpdfrm& form) {
            EXPECT_EQ(form.windowTitle(), "Imported data");
            QTableWidget* grid = form.AdvStringGrid1;
            EXPECT_EQ(grid->rowCount(), 6);
            EXPECT_EQ(grid->item(0, 0)->text(), "N");
            EXPECT_EQ(grid->item(1, 9)->text(), "rho");
            EXPECT_EQ(grid->item(2, 0)->text(), "2");
            const char* const roles[] = {"C1x", "C2x", "P1x", "P2x", "C1z", "C2z", "P1z", "P2z", "ro_a", "IP1", "IP2", "IPN"};
            for (int c = 0; c < 12; ++c) pickRole(form, c + 1, roles[c]);
            // Lines 3 and 4 are the data.
            grid->setCurrentCell(3, 2);
            form.StartButton->trigger();
            grid->setCurrentCell(4, 2);
            form.EndButton->trigger();
            EXPECT_EQ(grid->item(3, 5)->background().color(), QColor(192, 192, 192));
            // C2 marked remote and back: one message, and the column ends not remote.
            doubleClickRole(form, 2);
            EXPECT_TRUE(form.ImportRemoteFlags[1]);
            EXPECT_EQ(grid->item(0, 2)->background().color(), QColor(0, 0, 255));
            doubleClickRole(form, 2);
            EXPECT_FALSE(form.ImportRemoteFlags[1]);
            form.IpUnitBox->setCurrentText("IP deg");
            EXPECT_EQ(form.SurveyKindBox->currentText(), "Land");
            NoImporterQuestions ui;
            written = form.WriteDataFile(ui).text;
            shown = prompts_.messages;
            form.OKButton->trigger();
        });
        EXPECT_TRUE(loaded);
        EXPECT_EQ(shown, QStringList{"Remote electrode assigned"});
        EXPECT_EQ(written, expected);
        EXPECT_EQ(dataCount(w->appState().survey), 2u) << prompts_.messages.join('|').toStdString();
        EXPECT_EQ(w->appState().mesh.TopoPoints.size(), 5u);
        EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [") + name + "]");
        EXPECT_TRUE(entries(w->workFolderPath()).isEmpty()) << entries(w->workFolderPath()).join(' ').toStdString();
    }
}

TEST_F(ImportTest, RealSyscalExportAsATable) {
    if (!std::filesystem::exists(QV_REALDATA_DIR)) GTEST_SKIP() << "../shared/realdata is absent";
    const QString file = copyToHome(QString(QV_REALDATA_DIR) + "/syscal/syscal-new-format.csv", "real");
    auto w = makeWindow();
    const bool loaded = importTable(*w, file, [](Texpdfrm& form) {
        const char* const roles[] = {"C1x", "C2x", "P1x", "P2x", "ro_a"};
        for (int c = 0; c < 5; ++c) pickRole(form, c + 2, roles[c]);
        form.OKButton->trigger();
    });
    EXPECT_TRUE(loaded) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(dataCount(w->appState().survey), 142u);
}

// A table's refusals said "the table"; and its coordinate "1,5e999" became an electrode at infinity
// without a word. The refusal names the file and the line, and nothing is opened.
TEST_F(ImportTest, TableRefusalNamesTheFile) {
    const QString file = copyToHome(fixture("table_decimal_comma_1e999.txt"), "tables");
    auto w = makeWindow();
    prompts_.messages.clear();
    const bool loaded = importTable(*w, file, [&](Texpdfrm& form) {
        const char* const roles[] = {"C1x", "C2x", "P1x", "P2x", "res"};
        for (int c = 0; c < 5; ++c) pickRole(form, c + 1, roles[c]);
        form.OKButton->trigger();
    });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(prompts_.messages, QStringList{"Cannot import table_decimal_comma_1e999.txt: line 3 gives electrode P1 the "
                                             "x \"1,5e999\", which is not a number."});
    EXPECT_EQ(dataCount(w->appState().survey), 0u);
}

// A row of a text table short of a word was read with the words after the gap in the columns
// before it: N at 1.5 and the IP value 3 taken for the resistance, without a word. Through the
// window, the reading is left out and the message names its line; the others come in.
TEST_F(ImportTest, ATextTableRowShortOfAWordIsLeftOutAndNamed) {
    const QString file = copyToHome(fixture("table_short_row.txt"), "tables");
    auto w = makeWindow();
    prompts_.messages.clear();
    const bool loaded = importTable(*w, file, [&](Texpdfrm& form) {
        const char* const roles[] = {"C1x", "C2x", "P1x", "P2x", "res", "IP"};
        for (int c = 0; c < 6; ++c) pickRole(form, c + 1, roles[c]);
        form.OKButton->trigger();
    });
    ASSERT_TRUE(loaded) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(dataCount(w->appState().survey), 3u);
    EXPECT_TRUE(prompts_.messages.join('|').contains(
        "1 reading is left out: its row does not hold the 6 fields of the table's rows on line 3 (\"1 4 2 1.5 3\")."))
        << prompts_.messages.join('|').toStdString();
}

// Guards against a damaged workbook, or a fault of the workbook reader, costing the open survey:
// the reader's failure is a message naming the file and the survey stays as it was.
TEST_F(ImportTest, DamagedWorkbookLeavesTheOpenSurvey) {
    auto w = makeWindow();
    openSmallSurvey(*w);
    ASSERT_EQ(dataCount(w->appState().survey), 4u) << prompts_.messages.join('|').toStdString();
    const std::vector<std::uint8_t> before = bytesOf(*w);
    const QString caption = w->windowTitle();
    struct Case {
        const char* program;
        QByteArray bytes;
        const char* reason;
    };
    const std::string damaged = test::CompoundFileWithRootNameLength(0x2E16);
    const Case cases[] = {
        {QV_XLS_READER, QByteArray(damaged.data(), static_cast<qsizetype>(damaged.size())), ".xls"},
        {QV_FAKE_XLS_READER, "crash", "reader failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        SetXlsReaderProgram(c.program);
        const QString file = writeFile(home_.filePath("damaged.xls"), c.bytes);
        prompts_.messages.clear();
        prompts_.answers = {UserPrompts::Answer::No}; // the open survey is not saved first
        w->importTableDialog = [&] { return file; };
        EXPECT_FALSE(w->Datatextexcel1Click());
        ASSERT_EQ(prompts_.messages.size(), 1);
        EXPECT_TRUE(prompts_.messages[0].contains("damaged.xls")) << prompts_.messages[0].toStdString();
        EXPECT_TRUE(prompts_.messages[0].contains(c.reason)) << prompts_.messages[0].toStdString();
        EXPECT_TRUE(bytesOf(*w) == before);
        EXPECT_EQ(w->windowTitle(), caption);
    }
}

TEST_F(ImportTest, TableImportIsAFileMenuItem) {
    auto w = makeWindow();
    auto* file = w->findChild<QMenu*>("File1");
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    const auto open = std::find(items.begin(), items.end(), w->findChild<QAction*>("Openfile1"));
    ASSERT_NE(open, items.end());
    ASSERT_NE(open + 1, items.end());
    QAction* item = *(open + 1);
    EXPECT_EQ(item->objectName(), "Datatextexcel1");
    EXPECT_EQ(item->text(), "Import text/excel");
    // A cancelled dialog changes nothing; a refused table says why; cancelling the window opens nothing.
    int asked = 0;
    w->importTableDialog = [&] {
        ++asked;
        return QString();
    };
    item->trigger();
    EXPECT_EQ(asked, 1);
    const QString empty = writeFile(home_.filePath("empty.csv"), "\r\n\r\n");
    w->importTableDialog = [&] { return empty; };
    EXPECT_FALSE(w->Datatextexcel1Click());
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("empty.csv")) << prompts_.messages[0].toStdString();
    const QString table = copyToHome(fixture("sheets/table.txt"), "tables");
    EXPECT_FALSE(importTable(*w, table, [](Texpdfrm& form) { form.reject(); }));
    EXPECT_EQ(dataCount(w->appState().survey), 0u);
    // OK without a ro_a column: the reason is shown and nothing is opened.
    prompts_.messages.clear();
    EXPECT_FALSE(importTable(*w, table, [](Texpdfrm& form) { form.OKButton->trigger(); }));
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("no column is ro_a or res")) << prompts_.messages[0].toStdString();
    EXPECT_EQ(dataCount(w->appState().survey), 0u);
}

} // namespace
} // namespace qv
