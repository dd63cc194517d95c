// The calculation commands of the menus and the toolbar, reached in the running window: the time
// lapse inversion over a three-step survey on a scripted stand-in engine (every channel inverted
// and kept, a stop or an engine failure ending the loop with the finished channels kept), its
// options and "Clear all models"; what a cleared model, a new mesh, a new start model and changed
// readings leave of the steps' runs; the "Inversion" submenu and its "Extra layered term " window;
// the resistivity and chargeability buttons; the grouping table of the program setup.
#include "app/ui/inversion_menu.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/layered_term_dialog.h"
#include "charts/ui/chart_value_line.h"
#include "charts/ui/cell_setup_dialog.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "core/project_file.h"
#include "export/ui/smooth_raster_model_dialog.h"
#include "enginelink/engine_process.h"
#include "tests/app/calculation_test_support.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/job_read_back.h"
#include "tests/export/vtk_reader.h"
#include "app/open_filters.h"
#include "qc/data_table.h"
#include "qc/ui/data_misfits_window.h"
#include "qc/ui/data_table_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "view3d/ui/view3d_settings_window.h"
#include "view3d/model_planes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace qv::test {
namespace {

/// A line of 12 electrodes 1 m apart measured as Wenner arrays, the resistances of three time
/// steps in the columns "res1" to "res3" (step s measures s times the first).
QByteArray threeSteps() {
    QByteArray text = "time_#chann 1 2 3\nc1x c2x p1x p2x res res1 res2 res3\n";
    for (int a = 1; a <= 3; ++a)
        for (int x = 0; x + 3 * a <= 11; ++x) {
            const double r = 10.0 / a + 0.1 * x;
            text += QByteArray::number(x) + " " + QByteArray::number(x + 3 * a) + " " + QByteArray::number(x + a) +
                    " " + QByteArray::number(x + 2 * a);
            for (int s = 0; s <= 3; ++s) text += " " + QByteArray::number(r * std::max(s, 1));
            text += "\n";
        }
    return text;
}

/// Notes, when the watched window is shown, what `probe` says then.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(std::function<bool()> probe) : probe_(std::move(probe)) {}
    int shown = 0;
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++shown;
            seen = probe_();
        }
        return false;
    }

private:
    std::function<bool()> probe_;
};

/// True when the input box that `ask` opens shows `label` whole at its default size.
bool labelShownWhole(const std::function<void()>& ask, const QString& label) {
    bool whole = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        probe.stop();
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->text() == label)
                whole = l->isVisible() && l->width() >= l->sizeHint().width() &&
                        box->rect().contains(QRect(l->mapTo(box, QPoint(0, 0)), l->size()));
        box->reject();
    });
    probe.start(5);
    ask();
    return whole;
}

class CalculationMenusTest : public CalculationTest {
protected:
    /// A window on the scripted stand-in engine with `text` opened from "Open data".
    std::unique_ptr<TripMainForm> opened(const QByteArray& text, const char* scenario = "script") {
        qputenv("QV_FAKE_RUN", scenario);
        auto w = makeWindow(QV_FAKE_RUN_ENGINE);
        openText(*w, text, "survey.w3d");
        EXPECT_FALSE(w->appState().mesh.XYGrid.empty());
        prompts_.messages.clear();
        return w;
    }
    /// `text` written to the file `name` and opened from "Open data" of `w`.
    void openText(TripMainForm& w, const QByteArray& text, const QString& name) {
        const QString file = home_.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        w.openDialog = [file](int& filter) {
            filter = 1;
            return QStringList{file};
        };
        clickTool(w, "SpeedButton2");
    }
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
    /// Opens and closes a menu, as a user looking at it does (its opener refreshes it).
    static void look(QMenu* m) {
        m->popup(QPoint(0, 0));
        m->hide();
    }
    /// The result of job n on this survey: calculated values n + 0.5 and, for an inversion, every
    /// cell 10 n.
    static void prepare(TripMainForm& w, int n, bool forward = false) {
        const AppState& s = w.appState();
        std::size_t data = 0;
        for (const source& src : s.survey.Sources) data += src.data.size();
        DoubleWriter out;
        out.writeInt(forward ? 0 : 1);
        out.writeInt(0);
        out.writeBool(false);
        for (std::size_t i = 0; i < data; ++i) out.writeDouble(n + 0.5);
        if (!forward) {
            arararofdoubleM model = s.model.ParamModel[0];
            for (auto& plane : model)
                for (auto& column : plane)
                    for (double& v : column) v = 10.0 * n;
            out.write(model);
        }
        ASSERT_TRUE(writeFileAtomically(w.engine()->filePath(QString("prepared%1.bin").arg(n).toLatin1()).toStdString(),
                                        out.bytes()));
    }
    /// The result of inversion iteration n on this survey: every calculated resistance `factor`
    /// times its reading, every cell `cell`.
    static void prepareFit(TripMainForm& w, int n, double factor, double cell) {
        const AppState& s = w.appState();
        DoubleWriter out;
        out.writeInt(1);
        out.writeInt(0);
        out.writeBool(false);
        for (const source& src : s.survey.Sources)
            for (const datrec& d : src.data) out.writeDouble(d.obsRes * factor);
        arararofdoubleM model = s.model.ParamModel[0];
        for (auto& plane : model)
            for (auto& column : plane) std::fill(column.begin(), column.end(), cell);
        out.write(model);
        ASSERT_TRUE(writeFileAtomically(w.engine()->filePath(QString("prepared%1.bin").arg(n).toLatin1()).toStdString(),
                                        out.bytes()));
    }
    static double channelModel(TripMainForm& w, int c) {
        const auto& m = w.appState().survey.Channels[static_cast<std::size_t>(c)].model;
        return m.empty() ? NoValue : m[0][0][0];
    }
    static QComboBox* channelCombo(TripMainForm& w) {
        return w.findChild<QToolBar*>("Panel1")->findChild<QComboBox*>("ComboBox3");
    }
    /// Jobs 1 to `count` as the stand-in engine took them.
    static std::vector<engine::EngineState> sentJobs(TripMainForm& w, int count) {
        return SentJobsAsRead(QFileInfo(w.engine()->filePath("job1.bin")).path(), count);
    }
    /// Selects channel selector item `index` as a user does: the mouse onto the selector, then the
    /// keys that step to the item.
    static void chooseChannel(TripMainForm& w, int index) {
        QComboBox* combo = channelCombo(w);
        QTest::mouseMove(combo);
        QTest::keyClick(combo, Qt::Key_Home);
        for (int k = 0; k < index; ++k) QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), index);
    }
    /// A time-lapse run of the second and third steps of threeSteps() on the scripted engine.
    void invertLastTwoSteps(TripMainForm& w) {
        chooseChannel(w, 1);
        prepare(w, 1);
        prepare(w, 2);
        item(w, "imelapseinversion1")->trigger();
        prompts_.messages.clear(); // the scripted results fit badly: the end may say so
    }
    /// The window shows no fit: no run report, `noMisfit` for the misfit, no "RMS vs iteration"
    /// curve, no calculated value in its pane (whose count starts at 1).
    static void expectNoFit(TripMainForm& w, const QString& noMisfit) {
        EXPECT_TRUE(w.StatusPanel(7)->text().isEmpty()) << w.StatusPanel(7)->text().toStdString();
        EXPECT_EQ(w.StatusPanel(6)->text().toStdString(), noMisfit.toStdString());
        EXPECT_TRUE(w.rmsiter()->Points().empty());
        EXPECT_EQ(w.PseudoSection(2)->data().PointCount, 1);
    }
};

/// The readings of a text data file this program saved, by the x of their four electrodes (NoValue
/// for an absent one): the value of its "res" column.
std::map<std::array<double, 4>, double> savedReadings(const QString& file) {
    std::map<std::array<double, 4>, double> readings;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    std::array<int, 5> column{-1, -1, -1, -1, -1};
    const char* names[] = {"c1x", "c2x", "p1x", "p2x", "res"};
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.value(0) == "prof") {
            for (int k = 0; k < 5; ++k) column[static_cast<std::size_t>(k)] = static_cast<int>(words.indexOf(names[k]));
            continue;
        }
        if (column[4] < 0 || words.size() <= column[4]) continue;
        if (words.value(0) == "topo" || words.value(0) == "***") break;
        std::array<double, 4> key;
        for (int k = 0; k < 4; ++k) {
            bool number = false;
            const double x = words[column[static_cast<std::size_t>(k)]].toDouble(&number);
            key[static_cast<std::size_t>(k)] = number ? x : NoValue;
        }
        bool number = false;
        const double value = words[column[4]].toDouble(&number);
        if (number) readings[key] = value;
    }
    return readings;
}

/// The key of savedReadings for a reading of the survey: its electrodes' x; the potential pair
/// either way round, since the survey may have exchanged M and N to give it a positive factor.
std::array<double, 4> readingKey(const SurveyState& s, const source& src, const datrec& d, bool exchanged) {
    auto x = [&s](std::int32_t e) { return e >= 0 ? s.Electrodes[static_cast<std::size_t>(e)].x : NoValue; };
    return exchanged ? std::array<double, 4>{x(src.a), x(src.b), x(d.n), x(d.m)}
                     : std::array<double, 4>{x(src.a), x(src.b), x(d.m), x(d.n)};
}

// Guards against the inversion settings that returned to their start values after a save and a
// reopen: set from the menus, saved as a project, opened in a new window, they show again in the
// menus' check marks and the prompts' values; a project saved before they were kept opens with
// their start values, whatever the window had.
TEST_F(CalculationMenusTest, InversionSettingsTravelWithTheProject) {
    const char* switches[] = {"Wholemodelinv1", "Legthstep1", "Limbasedinv1", "CCcriteria1",
                              "IPdata1",        "iGNmethod1", "Groupsblankcells1"};
    const QString saved = home_.filePath("options.w3d");
    {
        auto w = opened(wennerIpLine());
        for (const char* name : switches) {
            ASSERT_FALSE(item(*w, name)->isChecked()) << name;
            item(*w, name)->trigger();
        }
        prompts_.textAnswer = "2.5";
        item(*w, "Pushingfactor1")->trigger();
        prompts_.textAnswer = "4";
        item(*w, "Offlayersnum1")->trigger();
        w->saveDialog = [&](int& filter) {
            filter = 1;
            return saved;
        };
        ASSERT_TRUE(w->SpeedButton3Click(1));
    }
    // "Open data" with `file`, then a look at the menus.
    auto open = [&](TripMainForm& w, const QString& file) {
        w.openDialog = [file](int& filter) {
            filter = 1;
            return QStringList{file};
        };
        prompts_.messages.clear();
        clickTool(w, "SpeedButton2");
        EXPECT_TRUE(w.appState().form.ProjectLoaded) << file.toStdString();
        for (const char* name : {"Inversion1", "Optimization1", "Crossgradient1", "Cutting1"}) look(menu(w, name));
    };
    // The values as the prompts offer them (the answer is cancelled).
    auto offered = [&](TripMainForm& w, const char* name) {
        prompts_.textAnswer.reset();
        item(w, name)->trigger();
        return prompts_.lastTextValue;
    };
    auto w = makeWindow(QV_FAKE_RUN_ENGINE);
    open(*w, saved);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (const char* name : switches) EXPECT_TRUE(item(*w, name)->isChecked()) << name;
    EXPECT_EQ(offered(*w, "Pushingfactor1"), "2.50");
    EXPECT_EQ(offered(*w, "Offlayersnum1"), "4");
    EXPECT_EQ(prompts_.questions.last(), "Num of independent upper layers 0..10");

    // A project the program saved before: the start values, not those of the window.
    open(*w, QV_SOURCE_DIR "/tests/core/data/wenner_project.ww3d");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (const char* name : switches) EXPECT_FALSE(item(*w, name)->isChecked()) << name;
    EXPECT_EQ(offered(*w, "Pushingfactor1"), "1");
    EXPECT_EQ(offered(*w, "Offlayersnum1"), "0");

    // Stored settings that cannot be taken (11 layers): the project opens with the start values
    // and says so.
    open(*w, saved);
    const std::size_t sources = w->appState().survey.Sources.size();
    ASSERT_GT(sources, 0u);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readWholeFile(saved.toStdString(), bytes));
    const std::size_t at = bytes.size() - 16; // "Off layers num", the second last value of the file
    double layers = 0.0;
    std::memcpy(&layers, bytes.data() + at, 8);
    ASSERT_EQ(layers, 4.0);
    layers = 11.0;
    std::memcpy(bytes.data() + at, &layers, 8);
    const QString damaged = home_.filePath("damaged.w3d");
    ASSERT_TRUE(writeFileAtomically(damaged.toStdString(), bytes));
    open(*w, damaged);
    EXPECT_EQ(prompts_.messages, QStringList{ProjectInversionMenuNote});
    for (const char* name : switches) EXPECT_FALSE(item(*w, name)->isChecked()) << name;
    EXPECT_EQ(offered(*w, "Offlayersnum1"), "0");
    EXPECT_EQ(w->appState().survey.Sources.size(), sources) << "the survey is read";
}

TEST_F(CalculationMenusTest, TimeLapseInvertsEveryChannelAndItsOptionsAreReached) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    ASSERT_EQ(s.survey.Channels.size(), 3u);
    ASSERT_TRUE(menu(*w, "imelapse1")->menuAction()->isVisible());

    // "Max iter numb for next": whole numbers from 0 to 1000 only. It opens holding 0, the
    // first lapse's count, and takes that back: OK on what it shows changes nothing, and a count
    // once set can go back to 0 (a prompt that refused the 0 it showed left no way back).
    prompts_.textAnswer = "1001";
    item(*w, "Maxiternumbfornext1")->trigger();
    EXPECT_EQ(prompts_.questions.last(), "Set maximal iterations number for lapses>1 ");
    EXPECT_EQ(prompts_.lastTextLabel.toStdString(),
              "Iterations for the lapses after the first (0: as many as the first): a whole number from 0 to 1000");
    EXPECT_EQ(prompts_.messages.size(), 1);
    EXPECT_EQ(s.project.MaxIterationsForNext, 0);
    prompts_.messages.clear();
    prompts_.textAnswer = std::nullopt;
    prompts_.textAnswers = {QString("0"), QString("4"), QString("0"), QString("4")};
    const int expected[] = {0, 4, 0, 4};
    for (int value : expected) {
        const QString offered = QString::number(s.project.MaxIterationsForNext);
        item(*w, "Maxiternumbfornext1")->trigger();
        EXPECT_EQ(prompts_.lastTextValue.toStdString(), offered.toStdString());
        EXPECT_TRUE(prompts_.messages.isEmpty()) << value << ": " << prompts_.messages.join('|').toStdString();
        EXPECT_EQ(s.project.MaxIterationsForNext, value);
    }
    prompts_.messages.clear();

    QAction* next = item(*w, "Nextfromprevious1");
    EXPECT_FALSE(next->isChecked());
    next->trigger();
    EXPECT_TRUE(next->isChecked());

    for (int n = 1; n <= 3; ++n) prepare(*w, n);
    item(*w, "imelapseinversion1")->trigger();
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(channelModel(*w, c), 10.0 * (c + 1)) << c;
        EXPECT_EQ(s.survey.Sources[0].data[0].chCalc[static_cast<std::size_t>(c)], c + 1.5) << c;
    }
    EXPECT_EQ(channelCombo(*w)->currentIndex(), 2);
    EXPECT_EQ(s.project.ActiveChannelIndex, 2);
    EXPECT_EQ(s.calculation.MaxIterations, 10);
    EXPECT_TRUE(item(*w, "imelapseinversion1")->isEnabled());
    EXPECT_TRUE(item(*w, "SpeedButton6")->isEnabled());
    EXPECT_FALSE(w->CalculationRunning());
    // The section shows the last channel's model.
    EXPECT_EQ(w->ModelSection2d().data().Layers[0][0][0], 30.0);

    // "Clear all models": every channel back to the half-space of the start model.
    const double halfSpace = s.model.StartModelValues[0].re;
    item(*w, "Clearall1")->trigger();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(channelModel(*w, c), halfSpace) << c;
    EXPECT_EQ(s.model.ParamModel[0][1][0][1], halfSpace);
    EXPECT_EQ(w->ModelSection2d().data().Layers[0][0][0], halfSpace);
}

// Guards against "Collect Res" of this program's own saves, which head their values "res": the
// channels got no value and the time-lapse inversion of the second date ran the first date's
// readings again. Two "Observed" saves of a real Syscal line, the second with other values,
// collected through "Open data" and the "Multi-files case" question, carry each date's readings,
// as the saved files hold them, into the job of its own step.
TEST_F(CalculationMenusTest, TwoObservedSavesCollectedCarryEachDateIntoItsOwnStep) {
    const QString real = QV_REALDATA_DIR "/syscal/ip-2d_syscal.csv";
    if (!QFileInfo::exists(real)) GTEST_SKIP() << "no real data here";
    const QString copy = home_.filePath("ip-2d_syscal.csv");
    ASSERT_TRUE(QFile::copy(real, copy));
    qputenv("QV_FAKE_RUN", "script");
    auto w = makeWindow(QV_FAKE_RUN_ENGINE);
    w->openDialog = [&](int& filter) {
        filter = openfilter::Syscal;
        return QStringList{copy};
    };
    clickTool(*w, "SpeedButton2");
    AppState& s = w->appState();
    ASSERT_FALSE(s.mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();

    // The first date as the program saves it, then the same line with other values.
    const QString dates[] = {home_.filePath("date1.w3d"), home_.filePath("date2.w3d")};
    auto saveObserved = [&](const QString& file) {
        w->saveDialog = [file](int& filter) {
            filter = 3;
            return file;
        };
        ASSERT_TRUE(w->SpeedButton3Click(3));
    };
    saveObserved(dates[0]);
    int k = 0;
    for (source& src : s.survey.Sources)
        for (datrec& d : src.data)
            if (!isNoValue(d.obsRes)) d.obsRes *= 1.0 + 0.25 * (k++ % 4 + 1);
    saveObserved(dates[1]);
    const std::map<std::array<double, 4>, double> saved[] = {savedReadings(dates[0]), savedReadings(dates[1])};
    ASSERT_GT(saved[0].size(), 100u);
    ASSERT_EQ(saved[1].size(), saved[0].size());

    prompts_.messages.clear();
    prompts_.answers = {UserPrompts::Answer::No}; // "Save changes to project?"
    MultiFilesAnswer collect("Collect Res");
    w->openDialog = [&](int& filter) {
        filter = openfilter::Quarvelin;
        return QStringList{dates[0], dates[1]};
    };
    clickTool(*w, "SpeedButton2");
    EXPECT_EQ(collect.answered, 1);
    // The saves' IP, which a time-lapse survey of resistivity does not hold, is said to be left.
    ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(prompts_.messages[0].startsWith("The chargeability (\"eta_a\") and the IP windows (\"ipi1\" to "
                                                "\"ipi20\") of date1.w3d and date2.w3d are left out: "))
        << prompts_.messages[0].toStdString();
    ASSERT_EQ(s.survey.Channels.size(), 2u);
    EXPECT_EQ(s.survey.Channels[0].name, "date1");
    EXPECT_EQ(s.survey.Channels[1].name, "date2");
    ASSERT_EQ(s.project.ActiveChannelIndex, 0);

    for (int n = 1; n <= 2; ++n) prepare(*w, n);
    item(*w, "imelapseinversion1")->trigger();
    const std::vector<engine::EngineState> jobs = sentJobs(*w, 2);
    ASSERT_EQ(jobs.size(), 2u);
    for (std::size_t step = 0; step < 2; ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        const engine::EngineState& job = jobs[step];
        ASSERT_EQ(job.EngineSources.size(), s.survey.Sources.size());
        std::size_t compared = 0;
        for (std::size_t i = 0; i < s.survey.Sources.size(); ++i) {
            const source& src = s.survey.Sources[i];
            ASSERT_EQ(job.EngineSources[i].Data.size(), src.data.size());
            for (std::size_t j = 0; j < src.data.size(); ++j) {
                auto found = saved[step].find(readingKey(s.survey, src, src.data[j], false));
                if (found == saved[step].end()) found = saved[step].find(readingKey(s.survey, src, src.data[j], true));
                ASSERT_NE(found, saved[step].end()) << "source " << i << " reading " << j;
                EXPECT_DOUBLE_EQ(std::fabs(job.EngineSources[i].Data[j].Observed), std::fabs(found->second))
                    << "source " << i << " reading " << j;
                ++compared;
            }
        }
        EXPECT_EQ(compared, saved[step].size()) << "every saved reading is in the job";
    }
}

// Guards against a time-lapse step without a reading of its own that showed and sent the reading of
// the step shown before in the form the step does not hold: steps of resistances kept the last
// date's apparent resistivity in the data pane and the data table, steps of apparent resistivities
// kept its resistance in the "Observed data" save, the misfit and the job of the step; and an open
// data table that went on showing the step before. A line of Wenner readings whose steps measure 1,
// 2 and 3 times the first, one reading without a value in the second step, taken as resistances and
// as apparent resistivities.
TEST_F(CalculationMenusTest, AStepWithoutAReadingShowsNoneAndItsJobCarriesNone) {
    for (const char* word : {"res", "ro_a"}) {
        SCOPED_TRACE(word);
        const bool resistances = word == std::string("res");
        // Reading (a, x): A at x, B at x + 3a, M at x + a, N at x + 2a; step s measures
        // s (12 / a + x / 4), written whole.
        auto measured = [](int a, int x, int step) { return (12.0 / a + 0.25 * x) * step; };
        const auto missing = [](int a, int x) { return a == 1 && x == 0; };
        QByteArray text = QByteArray("time_#chann 1 2 3\nc1x c2x p1x p2x ") + word + "1 " + word + "2 " + word + "3\n";
        int readings = 0;
        for (int a = 1; a <= 3; ++a)
            for (int x = 0; x + 3 * a <= 11; ++x, ++readings) {
                for (int at : {x, x + 3 * a, x + a, x + 2 * a}) text += QByteArray::number(at) + " ";
                for (int step = 1; step <= 3; ++step) {
                    text += step == 2 && missing(a, x) ? QByteArray("*") : QByteArray::number(measured(a, x, step));
                    text += " ";
                }
                text += "\n";
            }
        // A step's reading as a resistance, through the Wenner factor 2 pi a of flat ground.
        auto reading = [&](int a, int x, int step) {
            return step == 2 && missing(a, x) ? NoValue : measured(a, x, step) / (resistances ? 1.0 : 2.0 * M_PI * a);
        };
        auto w = opened(text);
        AppState& s = w->appState();
        ASSERT_EQ(s.survey.Channels.size(), 3u);
        // A reading's (a, x) from its electrodes.
        auto wennerAt = [](double xa, double xb) {
            return std::pair{static_cast<int>(std::lround(std::fabs(xb - xa) / 3.0)),
                             static_cast<int>(std::lround(std::min(xa, xb)))};
        };
        auto wenner = [&](const source& src) {
            return wennerAt(s.survey.Electrodes[static_cast<std::size_t>(src.a)].x,
                            s.survey.Electrodes[static_cast<std::size_t>(src.b)].x);
        };

        // The data table, opened on the first step, and the panes.
        clickTool(*w, "SpeedButton1");
        Ttblfrm& table = *w->tblfrm();
        ASSERT_TRUE(table.isVisible());
        QTableWidget& grid = *table.AdvStringGrid1;
        auto tableValue = [&](int a, int x) {
            for (int row = 0; row < grid.rowCount(); ++row) {
                const auto [i, j] = table.RecordOfRow(row);
                if (i >= 0 && wenner(s.survey.Sources[static_cast<std::size_t>(i)]) == std::pair{a, x})
                    return grid.item(row, DataTableValueColumn)->text();
            }
            ADD_FAILURE() << "no row of reading " << a << " " << x;
            return QString();
        };
        ASSERT_NE(tableValue(1, 0), "*");
        const TPseudoSection2d& observed = *w->PseudoSection(1);
        ASSERT_EQ(observed.data().pointTotal(), readings);

        chooseChannel(*w, 1);
        EXPECT_EQ(tableValue(1, 0), "*");
        // Another reading shows the second step's apparent resistivity: 2 (12 / 2 + 1 / 4) ohm m, or
        // that resistance times 2 pi 2.
        EXPECT_NEAR(tableValue(2, 1).toDouble(), resistances ? 12.5 * 4.0 * M_PI : 12.5, 0.01);
        EXPECT_EQ(observed.data().pointTotal(), readings - 1);

        // "Save data" as "Observed data" writes the step shown: every reading, the missing one
        // without a value.
        const QString saved = home_.filePath(QString("observed_%1.w3d").arg(word));
        w->saveDialog = [&saved](int& filter) {
            filter = 3;
            return saved;
        };
        clickTool(*w, "SpeedButton3");
        ASSERT_TRUE(QFile::exists(saved));
        const std::map<std::array<double, 4>, double> written = savedReadings(saved);
        EXPECT_EQ(written.size(), static_cast<std::size_t>(readings - 1));
        for (const auto& [key, value] : written) {
            const auto [a, x] = wennerAt(key[0], key[1]);
            EXPECT_FALSE(missing(a, x)) << "the missing reading is written with a value " << value;
            EXPECT_NEAR(value, reading(a, x, 2), 1e-9 * value) << a << " " << x;
        }

        // The time-lapse inversion from the second step: its job carries no reading for the
        // missing one, the third step's job carries its own.
        prepare(*w, 1);
        prepare(*w, 2);
        // Back to the main window, over which the table stays, for its menu.
        ASSERT_TRUE(test::waitForActive(w.get()));
        chooseMenuItem(*w, "imelapse1", "imelapseinversion1");
        prompts_.messages.clear(); // the scripted results fit badly: the end may say so
        // The run ends on the third step, which the open table shows: 36 ohm m, or 36 ohm times 2 pi.
        ASSERT_EQ(s.project.ActiveChannelIndex, 2);
        EXPECT_NEAR(tableValue(1, 0).toDouble(), resistances ? 72.0 * M_PI : 36.0, 0.01);
        table.close();
        const std::vector<engine::EngineState> jobs = sentJobs(*w, 2);
        ASSERT_EQ(jobs.size(), 2u);
        for (std::size_t step = 0; step < 2; ++step) {
            SCOPED_TRACE("step " + std::to_string(step + 2));
            ASSERT_EQ(jobs[step].EngineSources.size(), s.survey.Sources.size());
            for (std::size_t i = 0; i < s.survey.Sources.size(); ++i) {
                const auto [a, x] = wenner(s.survey.Sources[i]);
                for (const auto& d : jobs[step].EngineSources[i].Data) {
                    const double truth = reading(a, x, static_cast<int>(step) + 2);
                    if (isNoValue(truth)) {
                        EXPECT_TRUE(isNoValue(d.Observed)) << d.Observed;
                        EXPECT_EQ(d.Weight, 0.0);
                    } else {
                        EXPECT_NEAR(d.Observed, truth, 1e-9 * truth) << a << " " << x;
                    }
                }
            }
        }

        // The second step's misfit, of the calculated 1.5 ohm of its run, leaves the missing
        // reading out: 100 sqrt(mean(((1.5 - o) / o)^2)) over the others.
        chooseChannel(*w, 1);
        double sum = 0.0;
        for (int a = 1; a <= 3; ++a)
            for (int x = 0; x + 3 * a <= 11; ++x)
                if (!missing(a, x)) sum += std::pow((1.5 - reading(a, x, 2)) / reading(a, x, 2), 2);
        const double truth = 100.0 * std::sqrt(sum / (readings - 1));
        const QString misfit = w->StatusPanel(6)->text();
        EXPECT_TRUE(misfit.startsWith("RMS ")) << misfit.toStdString();
        EXPECT_NEAR(misfit.section(' ', 1, 1).toDouble(), truth, 0.05 + 1e-3 * truth) << misfit.toStdString();
    }
}

// Guards against views that kept the last step of a time-lapse run whichever step was selected:
// "RMS vs iteration" drew the last step's curve and the status its run report, and the exports
// wrote the shown step without saying which. Each step selected shows its own curve, misfit and
// report (a step not inverted none), and an export names the step it holds.
TEST_F(CalculationMenusTest, EachTimeLapseStepShowsItsOwnRunAndAnExportNamesIt) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    Trmsiter* rms = w->rmsiter();
    // The second and third steps are inverted; the first is not.
    chooseChannel(*w, 1);
    prepare(*w, 1);
    prepare(*w, 2);
    item(*w, "imelapseinversion1")->trigger();
    prompts_.messages.clear(); // the scripted results fit badly: the end may say so
    ASSERT_EQ(s.project.ActiveChannelIndex, 2);
    const QString lastRun = w->StatusPanel(7)->text();
    ASSERT_TRUE(lastRun.startsWith("Inversion took")) << lastRun.toStdString();

    // A step's curve holds the misfit its status shows, after its one iteration.
    auto shownStep = [&](int step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        chooseChannel(*w, step);
        EXPECT_EQ(s.project.ActiveChannelIndex, step);
        const QString misfit = w->StatusPanel(6)->text();
        const std::vector<QPointF> curve = rms->Points();
        // The reports of two steps differ only by their run times, which the test cannot know:
        // the last step's is the one the run ended on.
        const QString report = w->StatusPanel(7)->text();
        if (step == 2) {
            EXPECT_EQ(report, lastRun);
        } else {
            EXPECT_TRUE(step == 0 ? report.isEmpty() : report.startsWith("Inversion took")) << report.toStdString();
        }
        if (step == 0) {
            EXPECT_TRUE(curve.empty()) << "no run of this step";
            return NoValue;
        }
        EXPECT_TRUE(misfit.endsWith(" after 1 iteration")) << misfit.toStdString();
        EXPECT_EQ(curve.size(), 1u);
        if (curve.empty()) return NoValue;
        EXPECT_NEAR(misfit.section(' ', 1, 1).toDouble(), s.project.RmsPerParam[0], 0.05 + 1e-3 * s.project.RmsPerParam[0]);
        EXPECT_NEAR(curve.back().y(), s.project.RmsPerParam[0], 0.05 * s.project.RmsPerParam[0]);
        return curve.back().y();
    };
    const double third = shownStep(2);
    shownStep(0);
    const double second = shownStep(1);
    EXPECT_NE(second, third) << "each step its own curve";

    // The export of the shown step says which step it holds, in its dialog and in the file.
    QString title;
    w->modelFileDialog = [&](const QString& t, const QString&) {
        title = t;
        return home_.filePath("second.vtk");
    };
    item(*w, "ExporttoParaview1")->trigger();
    const QString step = QString("channel \"%1\" (2 of 3)").arg(channelCombo(*w)->itemText(1));
    EXPECT_EQ(title, "Export to Paraview - " + step);
    QFile f(home_.filePath("second.vtk"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    f.readLine();
    EXPECT_EQ(QString::fromUtf8(f.readLine()), "Inverted resistivity model of " + step + "\n");
    if (test::vtkReaderPresent()) {
        const std::vector<test::VtkRead> read = test::readWithVtk({home_.filePath("second.vtk").toStdString()});
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].header, ("Inverted resistivity model of " + step).toStdString());
        // The second step's model, the result of the run's first job: every cell 10 ohm m, written
        // as its decimal logarithm.
        EXPECT_NEAR(read[0].low, 1.0, 1e-3);
        EXPECT_NEAR(read[0].high, 1.0, 1e-3);
    }
    item(*w, "Exportmod3d1")->trigger();
    EXPECT_EQ(title, "Export mod3d - " + step);
}

// Guards against results that outlived their model: after "Clear all models", a new mesh from the
// mesh constructor or a mesh rebuilt by "Program setup", the status kept the last step's misfit and
// run report, "RMS vs iteration" its curve, the calculated pane its values, a step picked again
// showed its old run, and the "Calculated data" save wrote the old values beside the new model.
// Afterwards no step shows a fit, and the save writes no value and says why.
TEST_F(CalculationMenusTest, AClearedModelOrANewMeshTakesEveryStepsRunWithIt) {
    const struct Road {
        const char* name;
        std::function<void(TripMainForm&)> take;
    } roads[] = {
        {"Clear all models", [](TripMainForm& w) { chooseMenuItem(w, "imelapse1", "Clearall1"); }},
        {"Mesh constructor", [](TripMainForm& w) { chooseMenuItem(w, "Options1", "Newmodel2"); }},
        {"Program setup, another extended mesh",
         [this](TripMainForm& w) {
             setupScript = [](TSetupForm& f) {
                 QTabWidget* tabs = f.PageControl1;
                 for (int i = 0; i < tabs->count(); ++i)
                     if (tabs->widget(i)->isAncestorOf(f.ComboBox8)) {
                         const QPoint tab = tabs->tabBar()->tabRect(i).center();
                         QTest::mouseMove(tabs->tabBar(), tab);
                         QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tab);
                     }
                 ASSERT_TRUE(f.ComboBox8->isVisible());
                 QTest::mouseMove(f.ComboBox8);
                 QTest::keyClick(f.ComboBox8, f.ComboBox8->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
                 QTest::mouseMove(f.abcPicBtn1);
                 QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
             };
             const int size = w.appState().mesh.ExtendedMeshSize;
             clickTool(w, "SpeedButton4");
             EXPECT_EQ(setupScript, nullptr) << "the setup was shown";
             EXPECT_NE(w.appState().mesh.ExtendedMeshSize, size);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto w = opened(threeSteps());
        const QString noMisfit = w->StatusPanel(6)->text();
        invertLastTwoSteps(*w);
        ASSERT_TRUE(w->StatusPanel(7)->text().startsWith("Inversion took"));
        ASSERT_NE(w->StatusPanel(6)->text(), noMisfit);
        ASSERT_FALSE(w->rmsiter()->Points().empty());
        ASSERT_GE(w->PseudoSection(2)->data().PointCount, 3);

        road.take(*w);
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        // The step shown, then each step picked again: no run, misfit or calculated value.
        for (int step : {-1, 1, 2, 0}) {
            SCOPED_TRACE("step " + std::to_string(step + 1));
            if (step >= 0) chooseChannel(*w, step);
            expectNoFit(*w, noMisfit);
        }

        // "Save data" as "Calculated data": every reading, none with a value, and a word why.
        const QString saved = home_.filePath("calculated.w3d");
        QFile::remove(saved);
        w->saveDialog = [&saved](int& filter) {
            filter = 4;
            return saved;
        };
        clickTool(*w, "SpeedButton3");
        ASSERT_TRUE(QFile::exists(saved));
        EXPECT_TRUE(savedReadings(saved).empty()) << "no calculated value is written";
        EXPECT_EQ(prompts_.messages,
                  QStringList{"No value is calculated for the model shown: calculated.w3d holds every reading "
                              "with \"*\" in place of its value. Run the forward problem or an inversion first."});
        prompts_.messages.clear();
    }
}

// Guards against a new start model and changed readings that left a fit shown with nothing behind
// it: "Halfspace value" of the 3D view's menu replaced the shown step's model and kept its run and
// calculated values, and "Remove data with big misfit" kept every run fitted to the readings it
// removed. The new start model takes its own step's run and values and leaves the other step's;
// removed readings take every step's run, while the calculated values, the model's response, stay
// and the misfit is the model's against the readings left, after no run.
TEST_F(CalculationMenusTest, ANewStartModelTakesItsStepsRunAndChangedReadingsTakeEveryRun) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    const QString noMisfit = w->StatusPanel(6)->text();
    Trmsiter* rms = w->rmsiter();
    const TPseudoSection2d& calculated = *w->PseudoSection(2);
    invertLastTwoSteps(*w);
    chooseChannel(*w, 1);
    const std::vector<QPointF> secondRun = rms->Points();
    ASSERT_EQ(secondRun.size(), 1u);
    chooseChannel(*w, 2);
    ASSERT_FALSE(rms->Points().empty());

    // The third step's model becomes a half-space of 50 ohm m.
    prompts_.textAnswer = "50";
    clickTool(*w, "SpeedButton9");
    clickMenuItem(*w, openSubmenus(w->frm3dset().pm1, {"Model2"}), "Halfspacevalue1");
    ASSERT_EQ(s.model.ParamModel[0][0][0][0], 50.0);
    {
        SCOPED_TRACE("the third step after its new start model");
        expectNoFit(*w, noMisfit);
    }
    chooseChannel(*w, 1);
    EXPECT_EQ(rms->Points(), secondRun) << "the second step keeps its run";
    EXPECT_TRUE(w->StatusPanel(7)->text().startsWith("Inversion took")) << w->StatusPanel(7)->text().toStdString();
    EXPECT_TRUE(w->StatusPanel(6)->text().endsWith(" after 1 iteration")) << w->StatusPanel(6)->text().toStdString();
    EXPECT_GE(calculated.data().PointCount, 3);
    chooseChannel(*w, 2);
    {
        SCOPED_TRACE("the third step picked again");
        expectNoFit(*w, noMisfit);
    }

    // On the second step, the readings whose misfit lies above a threshold are removed.
    chooseChannel(*w, 1);
    QTimer apply;
    bool applied = false;
    QObject::connect(&apply, &QTimer::timeout, [&] {
        Trmsfrm* f = w->rmsfrm();
        if (!f->isVisible()) return;
        apply.stop();
        f->Edit1->setText(QString::number(f->ChartTool1->value() / 2.0 + 1.0));
        QTest::mouseMove(f->SpeedButton12);
        QTest::mouseClick(f->SpeedButton12, Qt::LeftButton);
        applied = true;
        if (f->isVisible()) f->reject();
    });
    apply.start(10);
    chooseMenuItem(*w, "Options1", "Removedatawithbigmisfit1", {"Extra1"});
    ASSERT_TRUE(applied);
    ASSERT_EQ(prompts_.messages.size(), 1);
    ASSERT_TRUE(prompts_.messages[0].endsWith(" records removed")) << prompts_.messages[0].toStdString();
    prompts_.messages.clear();
    for (int step : {-1, 0, 2}) {
        SCOPED_TRACE("step " + std::to_string(step + 1) + " after the removal");
        if (step >= 0) chooseChannel(*w, step);
        EXPECT_TRUE(rms->Points().empty());
        EXPECT_TRUE(w->StatusPanel(7)->text().isEmpty()) << w->StatusPanel(7)->text().toStdString();
    }
    chooseChannel(*w, 1);
    const QString misfit = w->StatusPanel(6)->text();
    EXPECT_TRUE(misfit.startsWith("RMS ") && misfit.endsWith(" %")) << misfit.toStdString();
    EXPECT_GE(calculated.data().PointCount, 3) << "the model's response stands";
    // 100 sqrt(mean(((c - o) / o)^2)) over the readings left.
    double sum = 0.0;
    int left = 0;
    for (const source& src : s.survey.Sources)
        for (const datrec& d : src.data)
            if (!isNoValue(d.obsRes) && !isNoValue(d.calcRes)) {
                sum += std::pow((d.calcRes - d.obsRes) / d.obsRes, 2);
                ++left;
            }
    ASSERT_GT(left, 0);
    const double truth = 100.0 * std::sqrt(sum / left);
    EXPECT_NEAR(misfit.section(' ', 1, 1).toDouble(), truth, 0.05 + 1e-3 * truth);
}

/// A line of 12 electrodes 1 m apart measured as Wenner arrays, one resistance each.
QByteArray wennerLine() {
    QByteArray text = "c1x c2x p1x p2x res\n";
    for (int a = 1; a <= 3; ++a)
        for (int x = 0; x + 3 * a <= 11; ++x)
            text += QByteArray::number(x) + " " + QByteArray::number(x + 3 * a) + " " + QByteArray::number(x + a) +
                    " " + QByteArray::number(x + 2 * a) + " " + QByteArray::number(10.0 / a + 0.1 * x) + "\n";
    return text;
}

/// Opens the model section's cell popup on a cell in the middle, as a user does (the pointer onto
/// the cell, the right button), and clicks `choice`.
void chooseCellPopupItem(TripMainForm& w, TTModelSection2d::CellItem choice) {
    TTModelSection2d& section = w.ModelSection2d();
    const ModelSectionData& d = section.data();
    const int col = d.MaxCol / 2, row = d.MaxRow / 2;
    const auto c = static_cast<std::size_t>(col), r = static_cast<std::size_t>(row);
    const double x = (d.Nodes[c][r].re + d.Nodes[c + 1][r].re) / 2;
    const double z = (d.Nodes[c][r].im + d.Nodes[c][r + 1].im) / 2;
    const QPoint at(qRound(section.xAxis->coordToPixel(x)), qRound(section.yAxis->coordToPixel(z)));
    QTest::mouseMove(&section, at);
    QMouseEvent move(QEvent::MouseMove, at, section.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&section, &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, section.mapToGlobal(at), Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(&section, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, section.mapToGlobal(at), Qt::RightButton, Qt::NoButton, {});
    QApplication::sendEvent(&section, &release);
    ASSERT_TRUE(section.CellPopup->isVisible());
    const QPoint item = section.CellPopup->actionGeometry(section.cellAction(choice)).center();
    QTest::mouseMove(section.CellPopup, item);
    QTest::mouseClick(section.CellPopup, Qt::LeftButton, {}, item);
}

// Guards against a result kept beside a model or readings it was not made on because the command
// that changed them did not drop it: the model section's "Clear model" put every cell back to the
// start value and left the calculated pane, the "RMS vs iteration" curve, the run's report and the
// misfit "after 1 iteration" standing, and "Calculated data" wrote the old values again. Each command
// that writes model cells or readings is taken after a forward run and after an inversion. Where the
// model it leaves is another, no view, status or save shows the old fit as the shown model's; where
// it changed readings only, the calculated values, still the model's response, stay and the run
// that fitted other readings goes; where it left everything as it was (a smoothing tried and
// cancelled, the model of the run loaded back from the buffer), the fit stands whole.
TEST_F(CalculationMenusTest, NoCommandThatWritesTheModelOrTheReadingsLeavesTheOldFitShown) {
    enum Writes { Model, Readings, Nothing };
    /// Drives the smoothing window: `apply` smooths with degree 1 and applies; else it tries two
    /// smoothings, which show in the model while the window is open, and cancels.
    const auto smoothing = [](TripMainForm& w, bool apply) {
        Tsmoothfrm& f = w.smoothfrm();
        QTimer script;
        script.setInterval(5);
        QObject::connect(&script, &QTimer::timeout, &w, [&] {
            if (!f.isVisible()) return;
            script.stop();
            if (apply) {
                f.SpinEdit1->setValue(1);
                QTest::mouseMove(f.Button1);
                QTest::mouseClick(f.Button1, Qt::LeftButton);
            } else {
                f.SpinEdit1->setValue(2);
                f.ComboBox1->setCurrentIndex(1);
                f.SpinEdit1->setValue(3);
                f.reject();
            }
        });
        script.start();
        clickTool(w, "SpeedButton9");
        clickMenuItem(w, openSubmenus(w.frm3dset().pm1, {"Model2"}), "Smoothraster1");
        EXPECT_FALSE(script.isActive()) << "the smoothing window did not come up";
    };
    const struct Road {
        const char* name;
        Writes writes;
        std::function<void(TripMainForm&)> take;
        /// What the road needs before the run, if anything.
        std::function<void(TripMainForm&)> before = nullptr;
    } roads[] = {
        {"section popup: Clear model", Model,
         [](TripMainForm& w) { chooseCellPopupItem(w, TTModelSection2d::ClearModelItem); }},
        {"section popup: Display cell setup", Model,
         [](TripMainForm& w) {
             QTimer script;
             script.setInterval(5);
             QObject::connect(&script, &QTimer::timeout, &w, [&script] {
                 auto* dialog = qobject_cast<TCellSetup*>(QApplication::activeModalWidget());
                 if (!dialog || !dialog->isVisible()) return;
                 script.stop();
                 QTest::mouseMove(dialog->Edit3);
                 dialog->Edit3->selectAll();
                 QTest::keyClicks(dialog->Edit3, "77");
                 QTest::mouseMove(dialog->abcPicBtn1);
                 QTest::mouseClick(dialog->abcPicBtn1, Qt::LeftButton);
                 if (dialog->isVisible()) dialog->reject();
             });
             script.start();
             chooseCellPopupItem(w, TTModelSection2d::DisplayCellSetup);
             EXPECT_FALSE(script.isActive()) << "no dialog came up";
         }},
        {"toolbar: copy a section, paste it onto another", Model,
         [](TripMainForm& w) {
             ModelState& m = w.appState().model;
             w.ShowModelPlane(1, 0);
             clickTool(w, "abcToolbarButton2");
             w.ShowModelPlane(1, static_cast<int>(m.ParamModel[0].size()) / 2);
             clickTool(w, "abcToolbarButton3");
         }},
        {"3D view menu: Clear model", Model,
         [](TripMainForm& w) {
             clickTool(w, "SpeedButton9");
             clickMenuItem(w, openSubmenus(w.frm3dset().pm1, {"Model2"}), "Clearmodel1");
         }},
        {"3D view menu: Halfspace value", Model,
         [this](TripMainForm& w) {
             prompts_.textAnswer = "50";
             clickTool(w, "SpeedButton9");
             clickMenuItem(w, openSubmenus(w.frm3dset().pm1, {"Model2"}), "Halfspacevalue1");
         }},
        {"3D view menu: Smooth/raster applied", Model, [smoothing](TripMainForm& w) { smoothing(w, true); }},
        {"3D view menu: Smooth/raster tried and cancelled", Nothing,
         [smoothing](TripMainForm& w) { smoothing(w, false); }},
        // The model before the run, kept in the buffer and loaded back after it: an inversion's
        // result is another model, a forward run's the same.
        {"Buffer: Model 1 loaded", Model,
         [](TripMainForm& w) {
             w.askBufferDirection = [] { return 2; };
             w.findChild<QMenu*>("Buffer1")->findChild<QAction*>("Model11", Qt::FindDirectChildrenOnly)->trigger();
         },
         [](TripMainForm& w) {
             w.findChild<QMenu*>("Buffer1")->findChild<QAction*>("Model11", Qt::FindDirectChildrenOnly)->trigger();
         }},
        {"Options: Mesh constructor", Model, [](TripMainForm& w) { chooseMenuItem(w, "Options1", "Newmodel2"); }},
        {"Extra: Remove data with big misfit", Readings,
         [](TripMainForm& w) {
             QTimer apply;
             QObject::connect(&apply, &QTimer::timeout, [&] {
                 Trmsfrm* f = w.rmsfrm();
                 if (!f->isVisible()) return;
                 apply.stop();
                 f->Edit1->setText(QString::number(f->ChartTool1->value() / 2.0 + 1.0));
                 QTest::mouseMove(f->SpeedButton12);
                 QTest::mouseClick(f->SpeedButton12, Qt::LeftButton);
                 if (f->isVisible()) f->reject();
             });
             apply.start(10);
             chooseMenuItem(w, "Options1", "Removedatawithbigmisfit1", {"Extra1"});
             EXPECT_FALSE(apply.isActive()) << "the misfit window did not come up";
         }},
    };
    int taken = 0;
    for (bool inversion : {false, true})
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (inversion ? " after an inversion" : " after a forward run"));
            auto w = opened(wennerLine(), inversion ? "script" : "forward");
            AppState& s = w->appState();
            const QString noMisfit = w->StatusPanel(6)->text();
            // A model that changes from cell to cell, so that no section pasted onto another, no
            // smoothing and no start value leaves it as it is: the model of the forward run, and
            // twice it the inversion's result. The calculated resistances lie 1 to 2 times their
            // readings, each reading's misfit its own.
            arararofdoubleM varied = s.model.ParamModel[0];
            for (std::size_t i = 0; i < varied.size(); ++i)
                for (std::size_t j = 0; j < varied[i].size(); ++j)
                    for (std::size_t k = 0; k < varied[i][j].size(); ++k)
                        varied[i][j][k] = 5.0 + static_cast<double>(i) + 0.5 * static_cast<double>(k + j) +
                                          static_cast<double>((7 * i + 3 * k) % 5);
            s.model.ParamModel[0] = varied;
            // The section shows it, without storing the plane it showed back into it.
            s.model.CurParam = -1;
            w->ShowParamPlane(0);
            if (road.before) road.before(*w);
            {
                DoubleWriter out;
                out.writeInt(inversion ? 1 : 0);
                out.writeInt(0);
                out.writeBool(false);
                int n = 0;
                for (const source& src : s.survey.Sources)
                    for (const datrec& d : src.data) out.writeDouble(d.obsRes * (1.0 + 0.03 * (n++ % 30)));
                if (inversion) {
                    arararofdoubleM result = varied;
                    for (auto& plane : result)
                        for (auto& column : plane)
                            for (double& v : column) v *= 2.0;
                    out.write(result);
                }
                ASSERT_TRUE(writeFileAtomically(w->engine()->filePath("prepared1.bin").toStdString(), out.bytes()));
            }
            clickTool(*w, inversion ? "abcToolbarButton1" : "SpeedButton6");
            prompts_.messages.clear();
            const QString misfit = w->StatusPanel(6)->text(), report = w->StatusPanel(7)->text();
            const std::vector<QPointF> curve = w->rmsiter()->Points();
            ASSERT_GE(w->PseudoSection(2)->data().PointCount, 3);
            ASSERT_NE(misfit, noMisfit);
            if (inversion) {
                ASSERT_TRUE(report.startsWith("Inversion took")) << report.toStdString();
                ASSERT_TRUE(misfit.endsWith(" after 1 iteration")) << misfit.toStdString();
                ASSERT_FALSE(curve.empty());
            }
            const arararofdoubleM fitted = s.model.ParamModel[0];

            road.take(*w);
            // The command ran to its end, and the window looked again after its last click.
            QCoreApplication::processEvents();
            prompts_.messages.clear();
            const bool modelChanged = s.model.ParamModel[0] != fitted;
            if (road.writes == Nothing) ASSERT_FALSE(modelChanged) << "the command left another model";
            if (road.writes == Model && inversion) ASSERT_TRUE(modelChanged) << "the command wrote no cell";
            const QString saved = home_.filePath("calculated.w3d");
            QFile::remove(saved);
            w->saveDialog = [&saved](int& filter) {
                filter = 4;
                return saved;
            };
            if (modelChanged) {
                expectNoFit(*w, noMisfit);
                EXPECT_EQ(w->rmsiter()->Chart1->xAxis->range(), QCPRange(0.0, 5.0)) << "the emptied curve's axes";
                clickTool(*w, "SpeedButton3");
                ASSERT_TRUE(QFile::exists(saved));
                EXPECT_TRUE(savedReadings(saved).empty()) << "no calculated value of the model before is written";
                ++taken;
                continue;
            }
            if (road.writes == Readings) {
                EXPECT_TRUE(w->rmsiter()->Points().empty());
                EXPECT_FALSE(w->StatusPanel(6)->text().contains("after")) << w->StatusPanel(6)->text().toStdString();
                if (inversion)
                    EXPECT_TRUE(w->StatusPanel(7)->text().isEmpty()) << w->StatusPanel(7)->text().toStdString();
            } else {
                EXPECT_EQ(w->rmsiter()->Points(), curve);
                EXPECT_EQ(w->StatusPanel(6)->text(), misfit);
                EXPECT_EQ(w->StatusPanel(7)->text(), report);
            }
            EXPECT_GE(w->PseudoSection(2)->data().PointCount, 3) << "the model's response stands";
            clickTool(*w, "SpeedButton3");
            const auto values = savedReadings(saved);
            ASSERT_FALSE(values.empty());
            for (const auto& [electrodes, value] : values) EXPECT_FALSE(isNoValue(value));
            ++taken;
        }
    EXPECT_EQ(taken, 2 * static_cast<int>(std::size(roads)));
}

TEST_F(CalculationMenusTest, AStopEndsTheTimeLapseAndKeepsTheFinishedChannel) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    const double thirdModel = channelModel(*w, 2);
    prepare(*w, 1);
    QFile(w->engine()->filePath("hang2")).open(QIODevice::WriteOnly);
    prepare(*w, 3);
    // The user presses "Stop inversion" once the second channel's inversion runs.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, w.get(), [&] {
        if (w->CalculationRunning() && s.project.ActiveChannelIndex == 1 && w->StatusProgress()->value() == 5) {
            stopper.stop();
            clickTool(*w, "abcToolbarButton1");
        }
    });
    stopper.start(5);
    item(*w, "imelapseinversion1")->trigger();
    EXPECT_FALSE(stopper.isActive()) << "the stop was pressed";
    EXPECT_EQ(channelCombo(*w)->currentIndex(), 1) << "the third channel is never started";
    EXPECT_EQ(channelModel(*w, 0), 10.0);
    EXPECT_EQ(channelModel(*w, 2), thirdModel);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << "a stop is no failure";
    EXPECT_TRUE(item(*w, "imelapseinversion1")->isEnabled());
    EXPECT_EQ(item(*w, "abcToolbarButton1")->text(), "Start inversion");
}

// Guards against the stop button that read "Start inversion" while a forward run went, and a
// stopped run whose status bar kept the misfit of the inversion before it or that counted as
// calculated. While a forward run and an inversion go, the button the user moves to says what it
// stops; after the stop it has its caption and hint back, and the misfit panel shows no misfit, as
// on a survey never calculated.
TEST_F(CalculationMenusTest, TheStopButtonSaysWhatItStopsAndAStoppedRunLeavesNoMisfit) {
    auto w = opened(threeSteps());
    const QString noMisfit = w->StatusPanel(6)->text();
    QAction* button = item(*w, "abcToolbarButton1");
    const QString caption = button->text();
    const QString hint = button->toolTip();
    ASSERT_EQ(caption, "Start inversion");
    struct Case {
        const char* command;
        const char* stopText;
        const char* stoppedStatus;
    };
    const Case cases[] = {
        {"SpeedButton6", "Stop calculation", "^Calculation stopped$"},
        {"abcToolbarButton1", "Stop inversion", "^Inversion stopped after \\d+ (second|seconds|minute|minutes)"},
    };
    // A stop ends the engine, so each case plays to a fresh one: job 1 an inversion that hands
    // back its result, job 2 the run under test, which waits to be stopped.
    QFile(w->engine()->filePath("hang2")).open(QIODevice::WriteOnly);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        prepare(*w, 1);
        clickTool(*w, "abcToolbarButton1");
        prompts_.messages.clear(); // the scripted result fits badly: the end may say so
        ASSERT_TRUE(w->StatusPanel(6)->text().startsWith("RMS ")) << w->StatusPanel(6)->text().toStdString();
        ASSERT_EQ(button->text(), caption);

        QString during, hintDuring;
        bool insideWindow = false, enabled = false;
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, w.get(), [&] {
            if (!w->CalculationRunning() || w->StatusProgress()->value() != 5) return;
            stopper.stop();
            QToolButton* stop = toolButton(*w, "abcToolbarButton1");
            QTest::mouseMove(stop);
            during = stop->text();
            hintDuring = stop->toolTip();
            enabled = stop->isEnabled();
            insideWindow = stop->isVisible() &&
                           w->rect().contains(QRect(stop->mapTo(w.get(), QPoint(0, 0)), stop->size()));
            QTest::mouseClick(stop, Qt::LeftButton);
        });
        const bool forwardDone = w->appState().project.ForwardDone;
        stopper.start(5);
        clickTool(*w, k.command);
        EXPECT_FALSE(stopper.isActive()) << "the stop was pressed";
        EXPECT_FALSE(w->CalculationRunning());
        EXPECT_EQ(w->appState().project.ForwardDone, forwardDone) << "a stopped run calculated nothing";
        EXPECT_EQ(during.toStdString(), k.stopText);
        EXPECT_EQ(hintDuring.toStdString(), k.stopText);
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(insideWindow);
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->toolTip(), hint);
        EXPECT_EQ(toolButton(*w, "abcToolbarButton1")->text(), caption);
        EXPECT_EQ(w->StatusPanel(6)->text().toStdString(), noMisfit.toStdString());
        EXPECT_TRUE(QRegularExpression(k.stoppedStatus).match(w->StatusPanel(7)->text()).hasMatch())
            << w->StatusPanel(7)->text().toStdString();
        EXPECT_TRUE(prompts_.messages.isEmpty()) << "a stop is no failure";
    }
}

// Guards against every model exported to ParaView headed "Imported resistivity model": the title
// names the model the export holds, the start model of a newly opened survey, the inverted one
// after an inversion, the imported one after "Build-in mod3d", and no origin once the project is
// opened again, since the project file does not say. The survey has three channels: the title
// also names the one shown.
TEST_F(CalculationMenusTest, ParaviewExportNamesTheModelItHolds) {
    auto w = opened(threeSteps());
    const std::string ofStep = "of channel \"" + channelCombo(*w)->itemText(0).toStdString() + "\" (1 of 3)";
    const auto title = [&](const char* name) {
        w->modelFileDialog = [&](const QString&, const QString&) { return home_.filePath(name); };
        item(*w, "ExporttoParaview1")->trigger();
        QFile f(home_.filePath(QString(name).section('.', 0, 0) + ".vtk"));
        if (!f.open(QIODevice::ReadOnly)) return std::string("(no file)");
        f.readLine();
        return f.readLine().toStdString();
    };
    EXPECT_EQ(title("opened.txt"), "Start resistivity model " + ofStep + "\n");

    prepare(*w, 1);
    clickTool(*w, "abcToolbarButton1");
    ASSERT_FALSE(w->CalculationRunning());
    EXPECT_EQ(w->appState().model.ParamModel[0][0][0][0], 10.0) << "the inverted model is in place";
    EXPECT_EQ(title("inverted.txt"), "Inverted resistivity model " + ofStep + "\n");

    w->modelFileDialog = [&](const QString&, const QString&) { return home_.filePath("kept.txt"); };
    item(*w, "Exportmod3d1")->trigger();
    ASSERT_TRUE(QFile::exists(home_.filePath("kept.mod3d")));
    w->modelOpenDialog = [&](const QString&, const QStringList&, bool, int& filter) {
        filter = 0;
        return QStringList{home_.filePath("kept.mod3d")};
    };
    prompts_.answers = {UserPrompts::Answer::Yes}; // "Dimensions fits, buid in as is?"
    item(*w, "Importmod3d1")->trigger();
    EXPECT_EQ(title("imported.txt"), "Imported resistivity model " + ofStep + "\n");

    const QString saved = home_.filePath("saved.w3d");
    w->saveDialog = [&saved](int& filter) {
        filter = 1;
        return saved;
    };
    clickTool(*w, "SpeedButton3");
    ASSERT_TRUE(QFile::exists(saved));
    ASSERT_TRUE(w->OpenDataFiles({saved}));
    EXPECT_EQ(title("reopened.txt"), "Resistivity model " + ofStep + "\n");
    prompts_.messages.clear(); // the scripted result fits badly: the end may say so
}

TEST_F(CalculationMenusTest, ClosingDuringTheTimeLapseStopsItAndClosesOnceTheChannelIsKept) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    prepare(*w, 1);
    QFile(w->engine()->filePath("hang2")).open(QIODevice::WriteOnly);
    // "Stop the calculation?" Yes; then the save question: No.
    prompts_.answers = {UserPrompts::Answer::Yes, UserPrompts::Answer::No};
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, w.get(), [&] {
        if (w->CalculationRunning() && s.project.ActiveChannelIndex == 1 && w->StatusProgress()->value() == 5) {
            closer.stop();
            w->close();
            EXPECT_TRUE(w->isVisible()) << "the window waits for the loop";
        }
    });
    closer.start(5);
    item(*w, "imelapseinversion1")->trigger();
    EXPECT_FALSE(closer.isActive());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(channelModel(*w, 0), 10.0);
    EXPECT_EQ(channelCombo(*w)->currentIndex(), 1);
    EXPECT_EQ(prompts_.questions.size(), 2) << prompts_.questions.join('|').toStdString();
}

TEST_F(CalculationMenusTest, AnEngineFailureInTheTimeLapseIsShownAndEndsIt) {
    auto w = opened(threeSteps());
    prepare(*w, 1);
    item(*w, "imelapseinversion1")->trigger();
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("No result scripted for job 2")) << prompts_.messages[0].toStdString();
    EXPECT_EQ(channelCombo(*w)->currentIndex(), 1);
    EXPECT_EQ(channelModel(*w, 0), 10.0);
    EXPECT_TRUE(item(*w, "imelapseinversion1")->isEnabled());
    EXPECT_TRUE(item(*w, "SpeedButton6")->isEnabled());
}

TEST_F(CalculationMenusTest, InversionMenuEditsTheJobSettings) {
    auto w = opened(wennerIpLine());
    AppState& s = w->appState();
    InversionOptions& o = s.inversion;
    QMenu* inversion = menu(*w, "Inversion1");

    // Switches flip their setting and their mark; the menu stays open for them.
    struct Switch {
        const char* name;
        bool InversionOptions::*setting;
    };
    const Switch switches[] = {
        {"Wholemodelinv1", &InversionOptions::WholeModelInv},   {"Dampingoptimization1", &InversionOptions::LineSearch},
        {"Legthstep1", &InversionOptions::LengthStep},          {"Limbasedinv1", &InversionOptions::LimBasedInv},
        {"Diagonalfilter1", &InversionOptions::DiagonalFilter}, {"Robust1", &InversionOptions::RobustSmoothness},
        {"CCcriteria1", &InversionOptions::CCCriteria},         {"IPdata1", &InversionOptions::JointInversion},
        {"iGNmethod1", &InversionOptions::ReducedIP},           {"Invert1", &InversionOptions::WaterInvert},
    };
    for (const Switch& k : switches) {
        QAction* a = item(*w, k.name);
        const bool before = o.*k.setting;
        a->trigger();
        EXPECT_EQ(o.*k.setting, !before) << k.name;
        EXPECT_EQ(a->isChecked(), !before) << k.name;
        EXPECT_EQ(MenuTag(a), KeepMenuOpenTag) << k.name;
    }
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1) << "whole-model inversion sends the full input";

    // Choices: exactly one mark each.
    const std::pair<const char*, int> resolutions[] = {{"none1", 0}, {"x11", 1}, {"x21", 2}, {"x41", 3}};
    for (const auto& [name, value] : resolutions) {
        item(*w, name)->trigger();
        EXPECT_EQ(o.Resolution, value) << name;
        for (const auto& [other, v] : resolutions) EXPECT_EQ(item(*w, other)->isChecked(), v == value) << other;
    }
    const std::pair<const char*, int> references[] = {{"Median1", 1}, {"Startmodel1", 2}, {"Previous1", 3}};
    for (const auto& [name, value] : references) {
        item(*w, name)->trigger();
        EXPECT_EQ(o.ReferenceModel, value) << name;
    }
    EXPECT_TRUE(item(*w, "L01")->isChecked()) << "the program starts with L0";
    const std::pair<const char*, int> norms[] = {{"L11", 0}, {"L21", 1}, {"L01", 2}};
    for (const auto& [name, value] : norms) {
        item(*w, name)->trigger();
        EXPECT_EQ(o.Norm, value) << name;
        EXPECT_TRUE(item(*w, name)->isChecked());
    }

    // Value prompts: what they take and what they refuse are in ValuePromptsRefuseWhatIsNoValueInTheirRange.
    o.LineSearch = false;
    QMenu* optimization = menu(*w, "Optimization1");
    look(optimization);
    EXPECT_TRUE(item(*w, "Decfactor1")->isVisible());
    EXPECT_TRUE(item(*w, "Decfactor1")->text().startsWith("Dec factor 1")) << item(*w, "Decfactor1")->text().toStdString();
    o.LineSearch = true;
    look(optimization);
    EXPECT_FALSE(item(*w, "Decfactor1")->isVisible()) << "no decay factor with the line search";

    // "LinLog factor" for chargeability: automatic, a factor, or a linear norm.
    w->SpeedButton7Click();
    QMenu* resolution = menu(*w, "Resolution1");
    look(resolution);
    EXPECT_TRUE(item(*w, "Logkoeff1")->isVisible());
    EXPECT_EQ(item(*w, "Logkoeff1")->text(), "Log barrier: auto");
    prompts_.textAnswer = "0.0005";
    item(*w, "Logkoeff1")->trigger();
    EXPECT_EQ(prompts_.lastTextValue, "-1");
    EXPECT_EQ(s.survey.DataNormFactor[1], 0.0005);
    prompts_.textAnswer = "*";
    item(*w, "Logkoeff1")->trigger();
    look(resolution);
    EXPECT_EQ(item(*w, "Logkoeff1")->text(), "linear norm");

    // Cross-gradient only with both parameters shown from the resistivity side; underwater
    // options only for a survey under water.
    look(inversion);
    EXPECT_FALSE(menu(*w, "Crossgradient1")->menuAction()->isVisible());
    w->SpeedButton5Click();
    look(inversion);
    EXPECT_TRUE(menu(*w, "Crossgradient1")->menuAction()->isVisible());
    EXPECT_FALSE(menu(*w, "Water1")->menuAction()->isVisible());
}

TEST_F(CalculationMenusTest, UnderwaterOptionsCheckTheirValues) {
    auto w = opened(wennerIpLine());
    AppState& s = w->appState();
    s.survey.WaterParams = {-2.0, 12.5, 2.0};
    look(menu(*w, "Inversion1"));
    ASSERT_TRUE(menu(*w, "Water1")->menuAction()->isVisible());
    look(menu(*w, "Water1"));
    EXPECT_TRUE(item(*w, "Resistivity1")->text().startsWith("Resistivity 12.5")) << item(*w, "Resistivity1")->text().toStdString();
    EXPECT_EQ(item(*w, "Sublayersnumber1")->text(), "Sublayers number 2");
    EXPECT_EQ(item(*w, "Waterlevel1")->text(), "Water level 2");
    struct Case {
        const char* item;
        const char* answer;
        std::size_t entry;
        double stored;
        bool message;
    };
    const Case cases[] = {
        {"Resistivity1", "0.25", 1, 0.25, false}, {"Resistivity1", "salty", 1, 0.25, true},
        {"Resistivity1", "-1", 1, 0.25, true},    {"Sublayersnumber1", "3.4", 2, 3.0, false},
        {"Sublayersnumber1", "500", 2, 3.0, true}, {"Waterlevel1", "1.5", 0, -1.5, false},
        {"Waterlevel1", "deep", 0, -1.5, false},
    };
    for (const Case& k : cases) {
        prompts_.messages.clear();
        s.survey.EngineNeedsFullInput = 0;
        prompts_.textAnswer = k.answer;
        item(*w, k.item)->trigger();
        EXPECT_EQ(s.survey.WaterParams[k.entry], k.stored) << k.item << " " << k.answer;
        EXPECT_EQ(prompts_.messages.size(), k.message ? 1 : 0) << k.item << " " << k.answer;
    }
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 0) << "a refused level changes nothing";
}

// Guards against value prompts that changed what was typed without a word ("abc" as a pushing
// factor became 1, 500 was taken where the prompt says 1-100) and named their range only in a title
// bar the window manager cuts to a few letters. Each prompt is answered with nonsense, values out of
// its range and values in it: a refused answer is named with the range and the job keeps the old
// value; a taken one goes into the job. The range stands whole in the input box's label.
TEST_F(CalculationMenusTest, ValuePromptsRefuseWhatIsNoValueInTheirRange) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    using Value = std::function<double(AppState&)>;
    const auto job = [](AppState& st) {
        st.survey.EngineNeedsFullInput = 1; // the job read alone carries its mesh
        return InversionJobAsRead(st).Inversion;
    };
    const Value pushing = [&](AppState& st) { return job(st).CrossPushingFactor; };
    const Value decay = [&](AppState& st) { return job(st).DampingDecrease; };
    const Value layers = [&](AppState& st) { return double(job(st).IndependentUpperLayers); };
    // The time-lapse jobs that carry it are read below.
    const Value next = [](AppState& st) { return double(st.project.MaxIterationsForNext); };
    struct Prompt {
        const char* item;
        bool ccCriteria;
        const char* title;
        const char* label;
        const char* rule;
        Value value;
    };
    const Prompt cross{"Pushingfactor1", false, "Pushing factor 1-100", "Pushing factor: a number from 1 to 100",
                       "Pushing factor must be a number from 1 to 100", pushing};
    const Prompt crossCc{"Pushingfactor1", true, "Pushing factor 0-3", "Pushing factor: a number from 0 to 3",
                         "Pushing factor must be a number from 0 to 3", pushing};
    const Prompt dec{"Decfactor1", false, "Set damping decay factor", "Damping decay factor: a number from 1 to 3",
                     "Damping decay factor must be a number from 1 to 3", decay};
    const Prompt off{"Offlayersnum1", false, "Num of independent upper layers 0..10",
                     "Number of independent upper layers: a whole number from 0 to 10",
                     "Number of independent upper layers must be a whole number from 0 to 10", layers};
    const Prompt lapses{"Maxiternumbfornext1", false, "Set maximal iterations number for lapses>1 ",
                        "Iterations for the lapses after the first (0: as many as the first): a whole number from 0 "
                        "to 1000",
                        "Iterations for the lapses after the first (0: as many as the first) must be a whole number "
                        "from 0 to 1000",
                        next};
    const double refused = std::nan("");
    struct Case {
        const Prompt& prompt;
        const char* typed;
        double taken; // NaN: refused
    };
    const Case cases[] = {
        {cross, "abc", refused},  {cross, "500", refused},   {cross, "0.5", refused}, {cross, "", refused},
        {cross, "1e999", refused}, {cross, "42", 42.0},      {cross, "100", 100.0},   {cross, "101", refused},
        {crossCc, "4", refused},  {crossCc, "-1", refused},  {crossCc, "2,5", 2.5},   {crossCc, "0", 0.0},
        {dec, "abc", refused},    {dec, "5", refused},       {dec, "0.9", refused},   {dec, "2,5", 2.5},
        {off, "2.5", refused},    {off, "11", refused},      {off, "-1", refused},    {off, "ten", refused},
        {off, "4", 4.0},          {lapses, "1001", refused}, {lapses, "many", refused}, {lapses, "2.5", refused},
        {lapses, "0", 0.0},       {lapses, "-1", refused},   {lapses, "4", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prompt.item) + (c.prompt.ccCriteria ? " (CC criteria)" : "") + " \"" + c.typed + "\"");
        s.inversion.CCCriteria = c.prompt.ccCriteria;
        const double old = c.prompt.value(s);
        prompts_.messages.clear();
        prompts_.textAnswer = QString(c.typed);
        item(*w, c.prompt.item)->trigger();
        EXPECT_EQ(prompts_.questions.last().toStdString(), c.prompt.title);
        EXPECT_EQ(prompts_.lastTextLabel.toStdString(), c.prompt.label);
        if (std::isnan(c.taken)) {
            const std::string what = *c.typed ? "\"" + std::string(c.typed) + "\" is not one" : "nothing was typed";
            EXPECT_EQ(prompts_.messages.join('|').toStdString(), std::string(c.prompt.rule) + "; " + what);
            EXPECT_EQ(c.prompt.value(s), old);
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
            EXPECT_EQ(c.prompt.value(s), c.taken);
        }
    }
    // The program's own input box shows each label whole at its default size.
    MessageBoxPrompts real(w.get());
    for (const Prompt* p : {&cross, &crossCc, &dec, &off, &lapses})
        EXPECT_TRUE(labelShownWhole([&] { real.askText(p->title, p->label, "1", false); }, p->label)) << p->label;

    // The time-lapse runs the first step under the setup's limit and the later ones under the
    // limit taken last.
    for (int n = 1; n <= 3; ++n) prepare(*w, n);
    prompts_.messages.clear();
    item(*w, "imelapseinversion1")->trigger();
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    engine::EngineState e; // read in turn, as one engine does: the later jobs use the first one's mesh
    for (int n = 1; n <= 3; ++n) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(readWholeFile(w->engine()->filePath(QString("job%1.bin").arg(n).toLatin1()).toStdString(), bytes)) << n;
        ASSERT_NO_THROW(engine::ReadJobItems(e, bytes)) << n;
        EXPECT_EQ(e.Inversion.MaxIterations, n == 1 ? s.calculation.MaxIterations : 4) << n;
    }
}

// Guards against a window that took what was typed however it was closed, Escape included. OK
// takes the four settings, or refuses a field that holds no value in its range naming the field
// and the range and stays open; Cancel, Escape and the window's close keep them as they were.
TEST_F(CalculationMenusTest, LayeredTermWindowTakesItsValuesOnlyWithOk) {
    auto w = opened(wennerIpLine());
    AppState& s = w->appState();
    const InversionOptions& o = s.inversion;
    Thrzsm& window = w->inversionMenu().hrzsm();
    EXPECT_EQ(window.windowTitle(), "Extra layered term ");
    enum class Close { Ok, Cancel, Escape, Window };
    struct Case {
        Close close;
        const char* factor;
        const char* top;
        const char* size;
        const char* refusal; // empty: taken with OK
    };
    const Case cases[] = {
        {Close::Ok, "2,5", "4", "3", ""},
        {Close::Ok, "push", "1", "1", "\"Pushing factor\" takes a number from 0 to 1000; \"push\" is not one"},
        {Close::Ok, "1001", "1", "1", "\"Pushing factor\" takes a number from 0 to 1000; \"1001\" is not one"},
        {Close::Ok, "-1", "1", "1", "\"Pushing factor\" takes a number from 0 to 1000; \"-1\" is not one"},
        {Close::Ok, "", "1", "1", "\"Pushing factor\" takes a number from 0 to 1000; the box is empty"},
        {Close::Ok, "7", "9", "2", "\"Num top layers off\" takes a whole number from 0 to 5; \"9\" is not one"},
        {Close::Ok, "7", "2", "1.5", "\"Window size\" takes a whole number from 1 to 5; \"1.5\" is not one"},
        {Close::Ok, "7", "2", "", "\"Window size\" takes a whole number from 1 to 5; the box is empty"},
        {Close::Cancel, "8", "5", "5", ""},
        {Close::Escape, "8", "5", "5", ""},
        {Close::Window, "8", "5", "5", ""},
        {Close::Ok, "1000", "0", "5", ""},
    };
    const auto typeOver = [](QLineEdit* edit, const char* text) {
        clickOn(edit, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (*text)
            QTest::keyClicks(edit, text);
        else
            QTest::keyClick(edit, Qt::Key_Delete);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.factor) + " " + c.top + " " + c.size + " close " + std::to_string(int(c.close)));
        s.survey.EngineNeedsFullInput = 1;
        const std::vector<std::uint8_t> before = InversionJobBytes(s);
        const InversionOptions old = o;
        prompts_.messages.clear();
        bool shown = false, stayed = false;
        QTimer script;
        QObject::connect(&script, &QTimer::timeout, &window, [&] {
            if (!window.isVisible()) return;
            script.stop();
            shown = true;
            EXPECT_EQ(window.SpinEdit1->value(), o.LayeredTopLayersOff);
            auto* buttons = window.findChild<QDialogButtonBox*>();
            if (!buttons) {
                ADD_FAILURE() << "no OK and Cancel";
                window.close();
                return;
            }
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
            for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
                EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())))
                    << "a button outside the window at its default size";
            clickOn(window.CheckBox1, QPoint(5, window.CheckBox1->height() / 2));
            typeOver(window.Edit6, c.factor);
            typeOver(window.SpinEdit1->findChild<QLineEdit*>(), c.top);
            typeOver(window.SpinEdit2->findChild<QLineEdit*>(), c.size);
            switch (c.close) {
            case Close::Ok:
                clickOn(ok, ok->rect().center());
                stayed = window.isVisible();
                if (stayed) clickOn(cancel, cancel->rect().center());
                break;
            case Close::Cancel:
                clickOn(cancel, cancel->rect().center());
                break;
            case Close::Escape:
                QTest::keyClick(&window, Qt::Key_Escape);
                break;
            case Close::Window:
                window.close();
                break;
            }
        });
        script.start(5);
        item(*w, "Layeredterm1")->trigger();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(item(*w, "Layeredterm1")->isChecked(), o.LayeredTerm);
        s.survey.EngineNeedsFullInput = 1;
        if (c.close == Close::Ok && !*c.refusal) {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
            const engine::InversionSettings e = InversionJobAsRead(s).Inversion;
            EXPECT_EQ(e.LayeredTerm, !old.LayeredTerm);
            EXPECT_EQ(e.LayeredPushingFactor, QString(c.factor).replace(',', '.').toDouble());
            EXPECT_EQ(e.LayeredTopLayersOff, std::stoi(c.top));
            EXPECT_EQ(e.LayeredWindowSize, std::stoi(c.size));
            continue;
        }
        if (c.close == Close::Ok) {
            EXPECT_TRUE(stayed) << "OK closed the window over a refused field";
            EXPECT_EQ(prompts_.messages.join('|').toStdString(), c.refusal);
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        }
        EXPECT_EQ(o.LayeredTerm, old.LayeredTerm);
        EXPECT_EQ(o.LayeredPushingFactor, old.LayeredPushingFactor);
        EXPECT_TRUE(InversionJobBytes(s) == before) << "the job changed";
    }
}

// Guards against a bare figure in the status bar after a project is opened again ("2.6" where the
// run said "RMS 2.6 % after 10 iterations"): the misfit keeps its label and unit. Every datum is
// calculated 10 % above its reading: a root mean square of 10 % (a hair above, as 1.1 is in binary,
// hence the decimal), where the mean of |o - c| / (|o| + |c|) would say 0.1 / 2.1 = 4.8 %.
TEST_F(CalculationMenusTest, ReopenedProjectShowsItsMisfitWithItsLabel) {
    const QString saved = home_.filePath("calculated.w3d");
    {
        auto w = opened(wennerIpLine());
        for (source& src : w->appState().survey.Sources)
            for (datrec& d : src.data) {
                d.calcRes = 1.1 * d.obsRes;
                d.calcRoa = 1.1 * d.obsRoa;
            }
        w->UpdateMisfit();
        EXPECT_EQ(w->StatusPanel(6)->text(), "RMS 10.0 %");
        // What an earlier version stored for the chargeability, which has no calculated values.
        w->appState().project.RmsPerParam[ParamIp] = 2.4;
        w->saveDialog = [&](int& filter) {
            filter = 1;
            return saved;
        };
        ASSERT_TRUE(w->SpeedButton3Click(1));
    }
    auto w = makeWindow(QV_FAKE_RUN_ENGINE);
    w->openDialog = [saved](int& filter) {
        filter = 1;
        return QStringList{saved};
    };
    clickTool(*w, "SpeedButton2");
    ASSERT_TRUE(w->appState().form.ProjectLoaded);
    EXPECT_EQ(w->StatusPanel(6)->text(), "RMS 10.0 %");
    // The file's figure is not trusted: it was another measure under the same name.
    clickTool(*w, "SpeedButton7");
    ASSERT_EQ(w->appState().model.CurParam, ParamIp);
    EXPECT_EQ(w->StatusPanel(6)->text(), "*");
}

/// `wennerIpLine` with the chargeability column `eta` (0 everywhere, as an instrument that measured
/// the resistivity only writes it), or without it (`eta` null).
QByteArray wennerLineWithChargeability(const char* eta) {
    QByteArray out;
    for (const QByteArray& row : wennerIpLine().split('\n')) {
        if (row.isEmpty()) continue;
        QList<QByteArray> words = row.split(' ');
        words.removeLast();
        if (eta) words << (out.isEmpty() ? QByteArray("eta_a") : QByteArray(eta));
        out += words.join(' ') + "\n";
    }
    return out;
}

// Guards against a joint job for a survey with no chargeability to couple: "IP data" chosen for an
// IP line stays for the next IP line, whose job stays joint; a line whose chargeability is 0 at
// every reading, or that has none, opens with the option switched off, the status bar and a
// message saying so, and a job that is not joint. Its menu item is greyed, with the reason as its
// status tip, where the Cross-gradient submenu shows at all.
TEST_F(CalculationMenusTest, IpDataIsSwitchedOffForASurveyWithoutChargeabilityWithAWord) {
    const struct {
        const char* name;
        QByteArray next;
        const char* why;
        bool crossGradient; ///< the Cross-gradient submenu shows (the survey has the parameter)
    } rows[] = {
        {"chargeability 0 at every reading", wennerLineWithChargeability("0"),
         "this survey's chargeability is 0 at every reading.", true},
        {"no chargeability", wennerLineWithChargeability(nullptr), "this survey has no chargeability.", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto w = opened(wennerIpLine());
        AppState& s = w->appState();
        auto openNext = [&](const QByteArray& text) {
            prompts_.answers = {UserPrompts::Answer::No}; // the survey before is not saved
            prompts_.messages.clear();
            openText(*w, text, "next.w3d");
        };
        look(menu(*w, "Inversion1"));
        ASSERT_TRUE(menu(*w, "Crossgradient1")->menuAction()->isVisible());
        look(menu(*w, "Crossgradient1"));
        ASSERT_TRUE(item(*w, "IPdata1")->isEnabled());
        item(*w, "IPdata1")->trigger();
        ASSERT_TRUE(s.inversion.JointInversion);
        EXPECT_TRUE(InversionJobAsRead(s).JointRun) << "the IP line's job is joint";

        // Another IP line: the user's choice stays.
        QByteArray other = wennerIpLine();
        other.replace(" 2.", " 4.");
        openNext(other);
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        EXPECT_TRUE(s.inversion.JointInversion);
        EXPECT_TRUE(InversionJobAsRead(s).JointRun) << "the next IP line's job stays joint";

        openNext(row.next);
        ASSERT_FALSE(s.mesh.XYGrid.empty());
        const std::string told = std::string("\"IP data\" (joint inversion with the chargeability) is switched off: ") + row.why;
        EXPECT_EQ(w->statusBar()->currentMessage().toStdString(), told);
        EXPECT_EQ(prompts_.messages.join('|').toStdString(), told);
        EXPECT_FALSE(s.inversion.JointInversion);
        EXPECT_FALSE(InversionJobAsRead(s).JointRun) << "no joint job without chargeability";
        look(menu(*w, "Inversion1"));
        EXPECT_EQ(menu(*w, "Crossgradient1")->menuAction()->isVisible(), row.crossGradient);
        if (!row.crossGradient) continue;
        look(menu(*w, "Crossgradient1"));
        QAction* ipData = item(*w, "IPdata1");
        EXPECT_FALSE(ipData->isEnabled());
        EXPECT_FALSE(ipData->isChecked());
        EXPECT_EQ(ipData->statusTip().toStdString(), "This survey has no chargeability to invert jointly with the resistivity");
        ipData->trigger();
        EXPECT_FALSE(s.inversion.JointInversion) << "a greyed item does nothing";
    }
}

// Guards against the misfit per parameter showing 0 before any calculation, or an earlier survey's.
TEST_F(CalculationMenusTest, MisfitPerParameterIsUnknownUntilThisSurveyIsCalculated) {
    auto w = opened(wennerIpLine());
    AppState& s = w->appState();
    clickTool(*w, "SpeedButton7");
    ASSERT_EQ(s.model.CurParam, ParamIp);
    EXPECT_EQ(w->StatusPanel(6)->text(), "*") << "right after opening";
    clickTool(*w, "SpeedButton5");
    // The misfits an earlier survey's calculations left behind are not this survey's.
    s.project.RmsPerParam = {41.5, 198.7};
    prompts_.answers = {UserPrompts::Answer::No}; // not saving the survey before the new open
    clickTool(*w, "SpeedButton2");
    ASSERT_FALSE(s.mesh.XYGrid.empty());
    EXPECT_EQ(w->StatusPanel(6)->text(), "*") << "resistivity after reopening";
    clickTool(*w, "SpeedButton7");
    EXPECT_EQ(w->StatusPanel(6)->text(), "*") << "chargeability after reopening";
}

// Guards against the chargeability limits being shown in per cent beside views in mV/V.
TEST_F(CalculationMenusTest, SetupShowsChargeabilityLimitsInTheDisplayUnit) {
    auto w = opened(wennerIpLine());
    AppState& s = w->appState();
    item(*w, "mVV1")->trigger();
    clickTool(*w, "SpeedButton7");
    ASSERT_EQ(s.model.CurParam, ParamIp);
    ASSERT_EQ(s.calculation.MaxParam[1], 20.0);
    struct Case {
        const char* typed;
        double stored; // per cent
    };
    for (const Case& c : {Case{"300", 30.0}, Case{"1500", 30.0}, Case{"abc", 30.0}}) {
        QString shown;
        QStringList items;
        setupScript = [&](TSetupForm& f) {
            f.PageControl1->setCurrentIndex(1);
            shown = f.ComboBox2->currentText();
            for (int i = 0; i < f.ComboBox2->count(); ++i) items << f.ComboBox2->itemText(i);
            f.ComboBox2->setEditText(c.typed);
            QTest::mouseMove(f.abcPicBtn1);
            QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
        };
        const double before = s.calculation.MaxParam[1];
        clickTool(*w, "SpeedButton4");
        ASSERT_EQ(setupScript, nullptr) << c.typed;
        EXPECT_EQ(shown, QString::number(before * 10.0)) << c.typed;
        EXPECT_EQ(items, QStringList({"50", "100", "200", "500"})) << c.typed;
        EXPECT_DOUBLE_EQ(s.calculation.MaxParam[1], c.stored) << c.typed;
    }
}

// The box beside "Smoothness ratio" takes the ratio's proportions: wide and flat below 1, narrow
// and tall above.
TEST_F(CalculationMenusTest, SmoothnessRatioShapeFollowsTheRatio) {
    auto w = opened(threeSteps());
    struct Case {
        const char* ratio;
        QSize box;
    };
    std::vector<std::pair<QSize, bool>> seen;
    setupScript = [&](TSetupForm& f) {
        f.PageControl1->setCurrentIndex(1);
        for (const Case& c : {Case{"0.5", {20, 10}}, Case{"10", {2, 20}}, Case{"1", {20, 20}}, Case{"2", {10, 20}}}) {
            f.ComboBox4->setEditText(c.ratio);
            EXPECT_EQ(f.Shape1->size(), c.box) << c.ratio;
            // Centred beside the combo and inside the window.
            const QRect box(f.Shape1->mapTo(&f, QPoint(0, 0)), f.Shape1->size());
            const QRect combo(f.ComboBox4->mapTo(&f, QPoint(0, 0)), f.ComboBox4->size());
            EXPECT_TRUE(f.rect().contains(box)) << c.ratio;
            EXPECT_TRUE(f.Shape1->isVisible()) << c.ratio;
            EXPECT_GE(box.left(), combo.right()) << c.ratio;
            EXPECT_LE(std::abs(box.center().y() - combo.center().y()), 1) << c.ratio;
        }
        f.reject();
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr);
}

TEST_F(CalculationMenusTest, ParameterButtonsSwitchTheShownModel) {
    {
        auto w = opened(threeSteps());
        EXPECT_FALSE(item(*w, "SpeedButton5")->isVisible()) << "a survey without chargeability";
        EXPECT_FALSE(item(*w, "SpeedButton7")->isVisible());
    }
    auto w = opened(wennerIpLine());
    AppState& s = w->appState();
    ASSERT_TRUE(item(*w, "SpeedButton7")->isVisible());
    EXPECT_TRUE(item(*w, "SpeedButton5")->isChecked());
    s.model.ParamModel[1][0][0][0] = 7.5;
    s.project.RmsPerParam[1] = 12.0;
    clickTool(*w, "SpeedButton7");
    EXPECT_EQ(s.model.CurParam, ParamIp);
    EXPECT_TRUE(item(*w, "SpeedButton7")->isChecked());
    EXPECT_FALSE(item(*w, "SpeedButton5")->isChecked());
    ararofdoubleM plane;
    GetPlaneDouble(s.model.PlaneDir, s.model.PlaneRow, s.model.ParamModel[1], plane);
    EXPECT_EQ(w->ModelSection2d().data().Layers[0], plane);
    EXPECT_EQ(w->StatusPanel(6)->text(), "RMS 12 %") << "the misfit with its label and unit";
    clickTool(*w, "SpeedButton7");
    EXPECT_EQ(s.model.CurParam, ParamIp);
    EXPECT_TRUE(item(*w, "SpeedButton7")->isChecked()) << "the pressed button stays down";
    // An edit of the shown plane goes back into its model when the other one is shown.
    w->ModelSection2d().data().Layers[0][0][0] = 9.5;
    clickTool(*w, "SpeedButton5");
    EXPECT_EQ(s.model.CurParam, ParamResistivity);
    EXPECT_EQ(s.model.ParamModel[1][0][static_cast<std::size_t>(s.model.PlaneRow)][0], 9.5) << "in the XZ plane shown";
    EXPECT_TRUE(item(*w, "SpeedButton5")->isChecked());
}

// At the window's default size every command of the toolbar is reached with the mouse: its button
// on the bar inside the window, or the menu of the bar's overflow button.
TEST_F(CalculationMenusTest, EveryToolbarCommandIsReachedAtTheDefaultSize) {
    auto w = opened(wennerIpLine());
    ASSERT_EQ(w->width(), 1200);
    auto* bar = w->findChild<QToolBar*>("dfsToolBar1");
    auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(more, nullptr);
    // Opens the overflow with the mouse, notes what its menu lists and clicks `choose` in it (or
    // closes it).
    QList<QAction*> listed;
    const auto overflow = [&](QAction* choose) {
        listed.clear();
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, w.get(), [&listed, &watch, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            watch.stop();
            listed = menu->actions();
            if (!listed.contains(choose)) {
                menu->close();
                return;
            }
            const QPoint at = menu->actionGeometry(choose).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        });
        watch.start();
        QTest::mouseMove(more);
        QTest::mouseClick(more, Qt::LeftButton);
        EXPECT_FALSE(watch.isActive()) << "no menu came up";
    };
    QCoreApplication::processEvents(); // the bar lays out the buttons the open has shown
    if (more->isVisible()) overflow(nullptr);
    const auto onBar = [&](QAction* a) {
        const QWidget* button = bar->widgetForAction(a);
        return button && button->isVisible() && w->rect().contains(QRect(button->mapTo(w.get(), QPoint(0, 0)), button->size()));
    };
    for (QAction* a : bar->actions()) {
        if (a->isVisible() && !a->isSeparator()) {
            EXPECT_TRUE(onBar(a) || listed.contains(a)) << a->objectName().toStdString() << " cannot be reached";
        }
    }

    // The road to the chargeability model, wherever its button is.
    QAction* ip = item(*w, "SpeedButton7");
    if (onBar(ip)) {
        clickTool(*w, "SpeedButton7");
    } else {
        overflow(ip);
        ASSERT_TRUE(listed.contains(ip));
    }
    EXPECT_EQ(w->appState().model.CurParam, ParamIp);
    EXPECT_TRUE(ip->isChecked());
}

// The end of an inversion says what its figure is, and the "RMS vs iteration" window that comes up
// with the first iteration leaves the toolbar, whose "Start inversion" stops the run, free.
TEST_F(CalculationMenusTest, InversionEndNamesItsMisfitAndIterationsAndTheRmsPlotLeavesTheStopFree) {
    auto w = opened(threeSteps(), "ending");
    item(*w, "Showprogress1")->setChecked(true);
    // Three iterations handed over, the last one as the final result.
    for (int n = 1; n <= 3; ++n) prepare(*w, n);
    clickTool(*w, "abcToolbarButton1");
    // The scripted results miss the readings by tens of per cent, but their misfit still falls by
    // more than a tenth at the last iteration: a run its iteration count cut short, not a failed fit.
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    Trmsiter& plot = *w->rmsiter();
    ASSERT_TRUE(plot.isVisible());
    ASSERT_EQ(plot.PointCount(), 3);
    const double lastRms = (plot.Series1->data()->constEnd() - 1)->value;

    const QString text = w->StatusPanel(6)->text();
    const QRegularExpressionMatch said = QRegularExpression("^RMS (\\S+) % after 3 iterations$").match(text);
    ASSERT_TRUE(said.hasMatch()) << text.toStdString();
    bool isNumber = false;
    EXPECT_NEAR(said.captured(1).toDouble(&isNumber), lastRms, 0.05 + 1e-9) << text.toStdString();
    EXPECT_TRUE(isNumber);

    const auto global = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
    EXPECT_FALSE(plot.frameGeometry().intersects(global(w->findChild<QToolBar*>("dfsToolBar1"))));
    const QToolButton* stop = toolButton(*w, "abcToolbarButton1");
    if (stop->isVisible()) {
        EXPECT_FALSE(plot.frameGeometry().intersects(global(stop)));
    }
}

// Guards against an inversion that kept the worse model of its last iteration without a word: the
// end names the best iteration and offers its model; Yes brings back that iteration's model and
// calculated data (misfit 2 %, computed from the scripted values), No keeps the last (8 %). Then the
// misfit plot is out of the way while "Save changes to project?" is asked, and back when the
// question is cancelled.
TEST_F(CalculationMenusTest, InversionWorseAtItsEndOffersTheBestIteration) {
    for (const bool keepBest : {true, false}) {
        SCOPED_TRACE(keepBest ? "Yes" : "No");
        auto w = opened(threeSteps(), "ending");
        AppState& s = w->appState();
        // Calculated values 30 %, 2 % and 8 % above the readings; cells of 10, 20 and 30 ohm m.
        const double above[] = {1.30, 1.02, 1.08};
        for (int n = 1; n <= 3; ++n) prepareFit(*w, n, above[n - 1], 10.0 * n);
        prompts_.questions.clear();
        prompts_.answers = {keepBest ? UserPrompts::Answer::Yes : UserPrompts::Answer::No};
        clickTool(*w, "abcToolbarButton1");
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        ASSERT_EQ(prompts_.questions.size(), 1);
        const QString question = prompts_.questions[0];
        const QRegularExpressionMatch named =
            QRegularExpression("^The last iteration fits worse than an earlier one: iteration 2 ended at (\\S+) %, "
                               "the last \\(iteration 3\\) at (\\S+) %\\.")
                .match(question);
        ASSERT_TRUE(named.hasMatch()) << question.toStdString();
        EXPECT_NEAR(named.captured(1).toDouble(), 2.0, 1e-9);
        EXPECT_NEAR(named.captured(2).toDouble(), 8.0, 1e-9);
        EXPECT_TRUE(question.endsWith("Keep the model of iteration 2 instead of the last one?")) << question.toStdString();

        const double factor = keepBest ? 1.02 : 1.08;
        for (const source& src : s.survey.Sources)
            for (const datrec& d : src.data) ASSERT_NEAR(d.calcRes, d.obsRes * factor, 1e-9 * d.obsRes);
        for (const auto& plane : s.model.ParamModel[0])
            for (const auto& column : plane)
                for (double v : column) ASSERT_EQ(v, keepBest ? 20.0 : 30.0);
        const QRegularExpressionMatch status =
            QRegularExpression(keepBest ? "^RMS (\\S+) % after 2 iterations$" : "^RMS (\\S+) % after 3 iterations$")
                .match(w->StatusPanel(6)->text());
        ASSERT_TRUE(status.hasMatch()) << w->StatusPanel(6)->text().toStdString();
        EXPECT_NEAR(status.captured(1).toDouble(), keepBest ? 2.0 : 8.0, 1e-9);

        Trmsiter& plot = *w->rmsiter();
        ASSERT_TRUE(plot.isVisible());
        bool plotShownAtQuestion = true;
        prompts_.onQuestion = [&](const QString& q) {
            if (q == "Save changes to project?") plotShownAtQuestion = plot.isVisible();
        };
        prompts_.answers = {UserPrompts::Answer::Cancel};
        clickTool(*w, "SpeedButton2");
        prompts_.onQuestion = nullptr;
        EXPECT_FALSE(plotShownAtQuestion) << "the plot covered the question";
        EXPECT_TRUE(plot.isVisible()) << "cancelled: nothing changed";
    }
}

/// The number of parameters of an inversion job's map of cells to parameters (-1: none).
std::size_t parameterCount(const arararofintM& map) {
    std::set<std::int32_t> distinct;
    for (const auto& plane : map)
        for (const auto& column : plane)
            for (std::int32_t p : column)
                if (p >= 0) distinct.insert(p);
    return distinct.size();
}

// Guards against "Apply" in "Program setup" dropping the grouping a 2D line opens with: the box
// " Cell grouping" shows it, and Apply without a change leaves the next job's parameters as they
// were: each column of cells across the line one parameter.
TEST_F(CalculationMenusTest, ProgramSetupApplyKeepsTheGroupingOfATwoDLine) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    ASSERT_TRUE(s.project.TwoDMode);
    // The parameter of every cell in the inversion job, as the engine reads it.
    const auto jobParameters = [&] { return InversionJobAsRead(s).ParameterMap; };
    const arararofintM before = jobParameters();
    const std::size_t across = s.mesh.XYGrid[0].size() - 1;
    std::size_t cells = 0;
    for (const auto& plane : s.model.ParamModel[0])
        for (const auto& column : plane) cells += column.size();
    ASSERT_GT(across, 1u);
    ASSERT_EQ(parameterCount(before) * across, cells);
    const apoint3 grouping = s.view3d.LayerGrouping;

    bool boxChecked = false;
    setupScript = [&](TSetupForm& f) {
        boxChecked = f.CheckBox15->isChecked();
        QTest::mouseMove(f.abcPicBtn1);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr) << "the setup was shown";
    EXPECT_TRUE(boxChecked) << "the setup shows the grouping the line has";
    EXPECT_EQ(s.view3d.LayerGrouping, grouping);
    const arararofintM after = jobParameters();
    EXPECT_EQ(parameterCount(after), parameterCount(before));
    EXPECT_EQ(after, before);
}

// Guards against two parameter counts in "Program setup": at opening the status counted every cell
// (and estimated the memory for them) while the job carried one parameter per group, as the status
// said after "Apply"; and " Cell grouping" turned off and on again reset the table to ungrouped
// cells. The count shown is the one the engine reads from the job, with its memory estimate.
TEST_F(CalculationMenusTest, ProgramSetupShowsTheJobsParameterCountAndKeepsItsGroupingOffAndOn) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    ASSERT_TRUE(s.form.CellGrouping);
    const std::size_t params = parameterCount(InversionJobAsRead(s).ParameterMap);
    std::size_t cells = 0;
    for (const auto& plane : s.model.ParamModel[0])
        for (const auto& column : plane) cells += column.size();
    ASSERT_LT(params, cells) << "a grouped survey";
    const QString paramsText = QString("  %1 params ").arg(params);
    const apoint3 grouping = s.view3d.LayerGrouping;

    QString atOpening, afterOff, afterOn;
    apoint3 tableOff, tableOn;
    bool enabledOff = true;
    setupScript = [&](TSetupForm& f) {
        atOpening = w->StatusPanel(7)->text();
        const QPoint box(5, f.CheckBox15->height() / 2);
        QTabBar* tabs = f.PageControl1->tabBar();
        QTest::mouseMove(tabs, tabs->tabRect(1).center());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTest::mouseMove(f.CheckBox15, box);
        QTest::mouseClick(f.CheckBox15, Qt::LeftButton, {}, box);
        afterOff = w->StatusPanel(7)->text();
        tableOff = f.Grouping();
        enabledOff = f.AdvStringGrid1->isEnabled();
        QTest::mouseClick(f.CheckBox15, Qt::LeftButton, {}, box);
        afterOn = w->StatusPanel(7)->text();
        tableOn = f.Grouping();
        QTest::mouseMove(f.abcPicBtn1);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr) << "the setup was shown";
    EXPECT_TRUE(atOpening.contains(paramsText)) << atOpening.toStdString();
    EXPECT_TRUE(atOpening.contains("Gb for IP")) << "with the memory estimate: " << atOpening.toStdString();
    EXPECT_FALSE(enabledOff);
    EXPECT_TRUE(tableOff.empty());
    EXPECT_FALSE(afterOff.contains(paramsText)) << "ungrouped, every cell is a parameter: " << afterOff.toStdString();
    EXPECT_EQ(tableOn, grouping) << "turned on again, the table is the one turned off";
    // The memory the machine has free moves between the readings; the count and estimate do not.
    const auto needed = [](const QString& status) { return status.section(", available", 0, 0).toStdString(); };
    EXPECT_EQ(needed(afterOn), needed(atOpening));
    EXPECT_EQ(needed(w->StatusPanel(7)->text()), needed(atOpening)) << "after Apply the same count and estimate";
    EXPECT_EQ(s.view3d.LayerGrouping, grouping);
    EXPECT_EQ(parameterCount(InversionJobAsRead(s).ParameterMap), params);
}

// A forward run saved with "Save data" leaves nothing to save: Exit straight after asks nothing.
// Work after the save is offered for saving again.
TEST_F(CalculationMenusTest, ExitRightAfterSaveDataAsksNothing) {
    auto w = opened(threeSteps(), "forward");
    const QString saved = home_.filePath("saved.w3d");
    w->saveDialog = [&saved](int& filter) {
        filter = 1;
        return saved;
    };
    prepare(*w, 1, true);
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(w->appState().project.ForwardDone) << prompts_.messages.join('|').toStdString();
    clickTool(*w, "SpeedButton3");
    ASSERT_TRUE(QFile::exists(saved));

    prepare(*w, 1, true);
    clickTool(*w, "SpeedButton6");
    prompts_.questions.clear();
    prompts_.answers = {UserPrompts::Answer::Cancel};
    item(*w, "Exit1")->trigger();
    EXPECT_EQ(prompts_.questions, QStringList{"Save changes to project?"}) << "the second run is not saved";
    ASSERT_TRUE(w->isVisible());

    clickTool(*w, "SpeedButton3");
    prompts_.questions.clear();
    item(*w, "Exit1")->trigger();
    EXPECT_TRUE(prompts_.questions.isEmpty()) << prompts_.questions.join('|').toStdString();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(CalculationMenusTest, MeshConstructorFromTheMenuReplacesTheModel) {
    auto w = opened(threeSteps());
    AppState& s = w->appState();
    s.survey.Sources[0].data[0].calcRes = 5.0;
    s.survey.Sources[0].data[0].chCalc[1] = 6.0;
    s.survey.Channels[1].model = s.model.ParamModel[0];
    s.model.ParamModel[0][0][0][0] = 777.0;
    s.survey.EngineNeedsFullInput = 0;
    // The survey is not turned from this command: the rotation box is not offered.
    ShowWatch watch([&] {
        auto* rotate = w->mshfrm()->findChild<QToolButton*>("SpeedButton5");
        return rotate && rotate->isVisibleTo(w->mshfrm());
    });
    w->mshfrm()->installEventFilter(&watch);
    item(*w, "Newmodel2")->trigger();
    w->mshfrm()->removeEventFilter(&watch);
    EXPECT_EQ(watch.shown, 1) << "the constructor was shown";
    const bool rotationOffered = watch.seen;
    EXPECT_FALSE(rotationOffered);
    EXPECT_TRUE(isNoValue(s.survey.Sources[0].data[0].calcRes));
    EXPECT_TRUE(isNoValue(s.survey.Sources[0].data[0].chCalc[1]));
    EXPECT_TRUE(s.survey.Channels[1].model.empty());
    EXPECT_EQ(s.model.ParamModel[0][0][0][0], s.model.StartModelValues[0].re);
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1);
    EXPECT_TRUE(s.form.ProjectChanged);
}

TEST_F(CalculationMenusTest, GroupingTableOfTheProgramSetup) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    clickTool(*w, "SpeedButton2");
    AppState& s = w->appState();
    const std::size_t layers = s.model.ModelNodes[0][0].size() - 1;
    ASSERT_GE(layers, 4u);
    auto spin = [](TSetupForm& f, int row, int column) {
        return qobject_cast<QSpinBox*>(f.AdvStringGrid1->cellWidget(row, column));
    };
    // Grouping turned on, the third layer put into the first group, the second layer's cells
    // joined by threes along X: cancelled, nothing stays.
    auto edit = [&](TSetupForm& f) {
        EXPECT_FALSE(f.AdvStringGrid1->isEnabled());
        QTest::mouseClick(f.CheckBox15, Qt::LeftButton, {}, QPoint(5, f.CheckBox15->height() / 2));
        ASSERT_TRUE(f.AdvStringGrid1->isEnabled());
        ASSERT_EQ(f.AdvStringGrid1->rowCount(), static_cast<int>(layers));
        EXPECT_EQ(f.AdvStringGrid1->item(3, 0)->text(), "4");
        spin(f, 2, 3)->setValue(1);
        spin(f, 1, 1)->setValue(3);
        const apoint3& g = f.Grouping();
        EXPECT_EQ(g[0].layerGroup, 0);
        EXPECT_EQ(g[1].layerGroup, 1);
        EXPECT_EQ(g[2].layerGroup, 0);
        EXPECT_EQ(g[3].layerGroup, 1);
        EXPECT_EQ(g[1].x, 3);
        EXPECT_EQ(g[3].x, 3) << "the group shares its size";
        EXPECT_EQ(g[2].x, 1);
        EXPECT_EQ(spin(f, 3, 1)->value(), 3);
        EXPECT_EQ(spin(f, 3, 3)->value(), 2);
        EXPECT_EQ(g[1].y, 1);
        // The status gives the parameters the groups make.
        EXPECT_TRUE(w->StatusPanel(7)->text().contains(" params ")) << w->StatusPanel(7)->text().toStdString();
    };
    setupScript = [&](TSetupForm& f) {
        edit(f);
        QTest::mouseClick(f.abcPicBtn2, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr);
    EXPECT_FALSE(s.form.CellGrouping);
    EXPECT_TRUE(s.view3d.LayerGrouping.empty()) << "Cancel keeps the table as it was";

    setupScript = [&](TSetupForm& f) {
        edit(f);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_TRUE(s.form.CellGrouping);
    ASSERT_EQ(s.view3d.LayerGrouping.size(), layers);
    EXPECT_EQ(s.view3d.LayerGrouping[2], (point3{1, 1, 0}));
    EXPECT_EQ(s.view3d.LayerGrouping[3], (point3{3, 1, 1}));

    // Shown again, the table shows the stored grouping. "Set widths" on the X cell of the fifth
    // layer names its range, refuses what is no whole number in it with a word (a spin box made
    // "1.5" into 15) and asks again until the size is in range, and gives it to that layer and
    // every one below it;
    // turning grouping off for a one-line survey in 2D mode turns the section along the line.
    // Cancelled, all of that is undone.
    const apoint3 stored = s.view3d.LayerGrouping;
    const int alongLine = s.mesh.XYGrid[0].size() < s.mesh.XYGrid.size() ? 0 : 1;
    const int planeDir = 1 - alongLine;
    s.model.PlaneDir = planeDir;
    auto widthsAndOff = [&](TSetupForm& f) {
        EXPECT_TRUE(f.CheckBox15->isChecked());
        EXPECT_EQ(spin(f, 2, 3)->value(), 1);
        std::vector<QString> answers{"25", "1.5", "many", "4"};
        std::vector<int> shownSizes;
        QStringList labels;
        const auto box = f.askWidth;
        f.askWidth = [&](const QString& label, int current) -> std::optional<QString> {
            shownSizes.push_back(current);
            labels << label;
            const QString a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        prompts_.messages.clear();
        emit spin(f, 4, 1)->customContextMenuRequested(QPoint(2, 2));
        EXPECT_EQ(shownSizes, (std::vector<int>{1, 1, 1, 1})) << "asked again after each refusal";
        const QString rule = "Cells per group along X must be a whole number from 1 to 19; ";
        EXPECT_EQ(prompts_.messages,
                  (QStringList{rule + "\"25\" is not one", rule + "\"1.5\" is not one", rule + "\"many\" is not one"}));
        EXPECT_EQ(labels.value(0), "Cells per group along X: a whole number from 1 to 19");
        EXPECT_TRUE(labelShownWhole([&] { box(labels.value(0), 1); }, labels.value(0)));
        f.askWidth = box;
        for (std::size_t l = 0; l < layers; ++l) EXPECT_EQ(f.Grouping()[l].x, l >= 4 ? 4 : (l == 1 || l == 3 ? 3 : 1)) << l;
        EXPECT_EQ(spin(f, 5, 1)->value(), 4);
        f.oneLineTwoD = [] { return true; };
        QTest::mouseClick(f.CheckBox15, Qt::LeftButton, {}, QPoint(5, f.CheckBox15->height() / 2));
        EXPECT_FALSE(f.AdvStringGrid1->isEnabled());
    };
    setupScript = [&](TSetupForm& f) {
        widthsAndOff(f);
        QTest::mouseClick(f.abcPicBtn2, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_TRUE(s.form.CellGrouping);
    EXPECT_EQ(s.view3d.LayerGrouping, stored);
    EXPECT_EQ(s.model.PlaneDir, planeDir);

    setupScript = [&](TSetupForm& f) {
        widthsAndOff(f);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_FALSE(s.form.CellGrouping);
    EXPECT_TRUE(s.view3d.LayerGrouping.empty());
    EXPECT_EQ(s.model.PlaneDir, alongLine);
}

} // namespace
} // namespace qv::test
