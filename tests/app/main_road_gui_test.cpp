// The road a new user takes, clicked through the main window with the real engine: open the example
// survey, accept the mesh, choose the calculation in "Program setup", calculate the forward data,
// invert, and stop a second inversion half way. The example holds a 10 ohm m and a 1000 ohm m
// block in a 100 ohm m ground (see examples/make_blocks3d.cpp), which the inversion has to find.
#include "app/open_filters.h"
#include "core/number_text.h"
#include "charts/ui/model_section_2d.h"
#include "enginelink/engine_process.h"
#include "examples/grid_survey.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "tests/app/calculation_test_support.h"
#include "view3d/model_planes.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>

namespace qv {
namespace {

// The resistivity of the model cell whose centre is nearest the middle of `b`.
double cellNearest(const ModelState& m, const examples::Block& b) {
    const double cx = 0.5 * (b.x0 + b.x1), cy = 0.5 * (b.y0 + b.y1), cz = 0.5 * (b.z0 + b.z1);
    const auto& n = m.ModelNodes;
    double best = std::numeric_limits<double>::max();
    double value = NoValue;
    for (std::size_t i = 0; i + 1 < n.size(); ++i)
        for (std::size_t j = 0; j + 1 < n[i].size(); ++j)
            for (std::size_t k = 0; k + 1 < n[i][j].size(); ++k) {
                const double x = 0.5 * (n[i][j][k].x + n[i + 1][j][k].x);
                const double y = 0.5 * (n[i][j][k].y + n[i][j + 1][k].y);
                const double z = 0.5 * (n[i][j][k].z + n[i][j][k + 1].z);
                const double d = std::hypot(x - cx, y - cy, z - cz);
                if (d < best) {
                    best = d;
                    value = m.ParamModel[ParamResistivity][i][j][k];
                }
            }
    return value;
}

class MainRoadTest : public test::CalculationTest {
protected:
    /// A window on the real engine that opened `text`, written as `name`, from "Open data".
    std::unique_ptr<TripMainForm> openedText(const QByteArray& text, const char* name) {
        const QString file = home_.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        auto w = makeWindow(QV_REAL_ENGINE);
        w->openDialog = [file](int&) { return QStringList{file}; };
        clickTool(*w, "SpeedButton2");
        return w;
    }
};

TEST_F(MainRoadTest, OpenMeshSetupForwardInvertAndStop) {
    // "Open data", then the mesh as proposed.
    auto w = openedOn(QV_REAL_ENGINE);
    ASSERT_NE(w, nullptr);
    AppState& s = w->appState();
    ASSERT_TRUE(s.project.ObservedPresent);

    // "Program setup": the secondary scheme the example was made with, three iterations.
    setupScript = [](TSetupForm& f) {
        f.PageControl1->setCurrentIndex(2);
        f.ComboBox11->setCurrentIndex(f.ComboBox11->findText("Secondary"));
        f.PageControl1->setCurrentIndex(0);
        f.SpinEdit3->setValue(3);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr) << "the setup window was shown";
    EXPECT_EQ(s.calculation.SecondaryScheme, 1);
    EXPECT_EQ(s.calculation.MaxIterations, 3);

    // "Calculates forward problem": calculated data for every datum, their misfit in panel 6.
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (const source& src : s.survey.Sources)
        for (const datrec& d : src.data) ASSERT_FALSE(isNoValue(d.calcRes));
    bool isNumber = false;
    // The figure says what it is here too: "RMS 12 %".
    const QString forward = w->StatusPanel(6)->text();
    ASSERT_TRUE(forward.startsWith("RMS ") && forward.endsWith(" %")) << forward.toStdString();
    const double forwardMisfit = forward.section(QLatin1Char(' '), 1, 1).toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << forward.toStdString();
    EXPECT_TRUE(s.project.ForwardDone);

    // "Start inversion": the gauge moves within 0..100 and ends at 0.
    std::vector<int> gauge;
    QObject::connect(w->StatusProgress(), &QProgressBar::valueChanged, w.get(), [&](int v) { gauge.push_back(v); });
    clickTool(*w, "abcToolbarButton1");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    ASSERT_FALSE(gauge.empty());
    for (int v : gauge) EXPECT_TRUE(v >= 0 && v <= 100) << v;
    EXPECT_TRUE(std::any_of(gauge.begin(), gauge.end(), [](int v) { return v > 0; }));
    EXPECT_EQ(gauge.back(), 0);
    EXPECT_TRUE(w->StatusPanel(7)->text().startsWith("Inversion took")) << w->StatusPanel(7)->text().toStdString();

    // The model section shows the inverted model's plane.
    const ModelState& m = s.model;
    ararofdoubleM plane;
    GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[ParamResistivity], plane);
    ASSERT_FALSE(w->ModelSection2d().data().Layers.empty());
    EXPECT_EQ(w->ModelSection2d().data().Layers[0], plane);
    // The conductive block comes out below the resistive one, and the data fit better.
    const double conductive = cellNearest(m, examples::ExampleBlocks[0]);
    const double resistive = cellNearest(m, examples::ExampleBlocks[1]);
    EXPECT_LT(conductive, resistive);
    // The figure after an inversion says what it is: "RMS 2.8 % after 10 iterations".
    const QString inverted = w->StatusPanel(6)->text();
    ASSERT_TRUE(inverted.startsWith("RMS ")) << inverted.toStdString();
    const double invertedMisfit = inverted.section(QLatin1Char(' '), 1, 1).toDouble(&isNumber);
    ASSERT_TRUE(isNumber);
    EXPECT_LT(invertedMisfit, forwardMisfit);

    // A second inversion, pressed again while it runs, stops; the commands are on again after it.
    QToolButton* start = toolButton(*w, "abcToolbarButton1");
    bool stopped = false;
    bool forwardOffDuringRun = false;
    QObject::connect(w->StatusProgress(), &QProgressBar::valueChanged, w.get(), [&](int v) {
        if (stopped || v <= 0 || !w->CalculationRunning()) return;
        stopped = true;
        forwardOffDuringRun = !w->findChild<QAction*>("SpeedButton6")->isEnabled();
        QTimer::singleShot(0, start, [start] { QTest::mouseClick(start, Qt::LeftButton); });
    });
    clickTool(*w, "abcToolbarButton1");
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(forwardOffDuringRun);
    EXPECT_FALSE(w->CalculationRunning());
    EXPECT_EQ(w->findChild<QAction*>("abcToolbarButton1")->text(), "Start inversion");
    EXPECT_TRUE(w->findChild<QAction*>("SpeedButton6")->isEnabled());
    EXPECT_EQ(w->StatusProgress()->value(), 0);

    // Both buttons work after the stop: the forward run on the engine started anew.
    for (source& src : s.survey.Sources)
        for (datrec& d : src.data) d.calcRes = NoValue;
    clickTool(*w, "SpeedButton6");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (const source& src : s.survey.Sources)
        for (const datrec& d : src.data) ASSERT_FALSE(isNoValue(d.calcRes));
    EXPECT_TRUE(w->findChild<QAction*>("abcToolbarButton1")->isEnabled());

    // Closing during a run asks to stop it first; the window closes once the run has ended, after
    // the question about saving.
    prompts_.answers = {UserPrompts::Answer::Yes, UserPrompts::Answer::No};
    bool closeAsked = false;
    QObject::connect(w->StatusProgress(), &QProgressBar::valueChanged, w.get(), [&](int v) {
        if (closeAsked || v <= 0 || !w->CalculationRunning()) return;
        closeAsked = true;
        QTimer::singleShot(0, w.get(), [&] { w->close(); });
    });
    prompts_.questions.clear();
    clickTool(*w, "abcToolbarButton1");
    EXPECT_TRUE(closeAsked);
    EXPECT_EQ(prompts_.questions, QStringList({"Stop the calculation?", "Save changes to project?"}));
    EXPECT_FALSE(w->isVisible());
}

// The example's layout (10 x 8 electrodes 2 m apart, dipole-dipole n = 1..4 along every row and
// column, as examples/make_blocks3d.cpp lays it out) with apparent resistivities from `rhoa`(A, B,
// M, N), written as a text data file.
QString exampleLayoutFile(const QString& path, const std::function<double(const double*)>& rhoa) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\r\n";
    auto put = [&](int ax, int ay, int bx, int by, int mx, int my, int nx, int ny) {
        const double p[8] = {2.0 * ax, 2.0 * ay, 2.0 * bx, 2.0 * by, 2.0 * mx, 2.0 * my, 2.0 * nx, 2.0 * ny};
        for (int k = 0; k < 4; ++k) text += FloatToTextDigits(p[2 * k], 2, 0) + " " + FloatToTextDigits(p[2 * k + 1], 2, 0) + " 0 ";
        text += FloatToTextDigits(rhoa(p), 9, 0) + "\r\n";
    };
    for (int y = 0; y < 8; ++y)
        for (int a = 0; a + 3 < 10; ++a)
            for (int n = 1; n <= 4 && a + n + 2 < 10; ++n) put(a + 1, y, a, y, a + n + 1, y, a + n + 2, y);
    for (int x = 0; x < 10; ++x)
        for (int a = 0; a + 3 < 8; ++a)
            for (int n = 1; n <= 4 && a + n + 2 < 8; ++n) put(x, a + 1, x, a, x, a + n + 1, x, a + n + 2);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(text));
    return path;
}

// Apparent resistivity of surface electrodes A, B, M, N (x, y pairs) over a layer of rho1 and
// thickness h on rho2: the image series of each of the four potentials, times the geometric factor.
double twoLayerApparent(double rho1, double rho2, double h, const double* p) {
    const double k = (rho2 - rho1) / (rho2 + rho1);
    auto potential = [&](int a, int m) {
        const double r = std::hypot(p[2 * a] - p[2 * m], p[2 * a + 1] - p[2 * m + 1]);
        double sum = 1.0 / r, kn = 1.0;
        for (int n = 1; n < 2000 && std::fabs(kn) > 1e-15; ++n) {
            kn *= k;
            sum += 2.0 * kn / std::sqrt(r * r + 4.0 * n * n * h * h);
        }
        return rho1 / (2.0 * std::numbers::pi) * sum;
    };
    auto inverse = [&](int a, int m) { return 1.0 / std::hypot(p[2 * a] - p[2 * m], p[2 * a + 1] - p[2 * m + 1]); };
    const double v = potential(0, 2) - potential(0, 3) - potential(1, 2) + potential(1, 3);
    return 2.0 * std::numbers::pi * v / (inverse(0, 2) - inverse(0, 3) - inverse(1, 2) + inverse(1, 3));
}

// The misfit in the status bar's figure "RMS x % after n iterations".
double statusMisfit(TripMainForm& w) {
    const QString text = w.StatusPanel(6)->text();
    EXPECT_TRUE(text.startsWith("RMS ")) << text.toStdString();
    return text.section(QLatin1Char(' '), 1, 1).toDouble();
}

// Exact data on the example's layout, opened and inverted with every setting as it comes (the mesh
// as proposed, the program setup untouched): the ground they were computed for comes back. Before,
// the start calculation (the total scheme) turned a uniform 100 ohm m ground into 43 .. 135 ohm m
// at a mean |o - c| / (|o| + |c|) of 1.5 %, and the top of the two-layer ground into a skin of
// 46 .. 80 ohm m. The forward calculation of the two-layer ground is now within 0.5 % of its image series; what the
// smoothness constraint still does with a sharp layer boundary (the cells above it overshoot by
// 5 to 20 %, most near the survey's edges) is the inversion's own.
TEST_F(MainRoadTest, ExactDataOnTheExampleLayoutInvertToTheirGround) {
    struct Cells {
        int count = 0;
        double sum = 0.0, lowest = 1e300, highest = 0.0;
        void add(double v) {
            ++count;
            sum += v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        double mean() const { return count ? sum / count : 0.0; }
    };
    // The cells under the electrodes (centres within the survey's plan) from `top` to `bottom`.
    auto cells = [](const ModelState& m, double top, double bottom) {
        Cells c;
        const auto& n = m.ModelNodes;
        for (std::size_t i = 0; i + 1 < n.size(); ++i)
            for (std::size_t j = 0; j + 1 < n[i].size(); ++j)
                for (std::size_t k = 0; k + 1 < n[i][j].size(); ++k) {
                    const double x = 0.5 * (n[i][j][k].x + n[i + 1][j][k].x), y = 0.5 * (n[i][j][k].y + n[i][j + 1][k].y);
                    const double z = 0.5 * (n[i][j][k].z + n[i][j][k + 1].z);
                    if (x >= 0 && x <= 18 && y >= 0 && y <= 14 && z >= top && z <= bottom)
                        c.add(m.ParamModel[ParamResistivity][i][j][k]);
                }
        return c;
    };
    auto invert = [&](const char* name, const std::function<double(const double*)>& rhoa) {
        auto w = makeWindow(QV_REAL_ENGINE);
        const QString file = exampleLayoutFile(home_.filePath(QString(name) + ".w3d"), rhoa);
        w->openDialog = [file](int&) { return QStringList{file}; };
        clickTool(*w, "SpeedButton2");
        EXPECT_FALSE(w->appState().mesh.XYGrid.empty()) << name;
        EXPECT_EQ(w->appState().calculation.SecondaryScheme, 1);
        clickTool(*w, "abcToolbarButton1");
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        return w;
    };

    {
        auto w = invert("uniform", [](const double*) { return 100.0; });
        const double misfit = statusMisfit(*w);
        const Cells all = cells(w->appState().model, 0.0, 1e9);
        std::printf("uniform: misfit %.3f %%, %d cells %.2f .. %.2f ohm m\n", misfit, all.count, all.lowest, all.highest);
        EXPECT_LE(misfit, 0.5);
        EXPECT_GT(all.count, 1000);
        EXPECT_GE(all.lowest, 97.0);
        EXPECT_LE(all.highest, 103.0);
        w->close();
    }
    {
        auto w = invert("two-layer", [](const double* p) { return twoLayerApparent(100.0, 20.0, 2.0, p); });
        const double misfit = statusMisfit(*w);
        const Cells top = cells(w->appState().model, 0.0, 1.0), deep = cells(w->appState().model, 3.0, 6.0);
        std::printf("two-layer: misfit %.3f %%, top %d cells %.1f .. %.1f mean %.1f ohm m, 3 .. 6 m mean %.1f ohm m\n", misfit,
                    top.count, top.lowest, top.highest, top.mean(), deep.mean());
        // The RMS of the relative misfit, 2.8 % here.
        EXPECT_LE(misfit, 4.0);
        EXPECT_GT(top.count, 100);
        // The smoothing carries some of the contrast below into the top metre: its mean is 110.07
        // on an Intel Xeon, with the engine of this change and with the one before it, and the last
        // digits move from one processor to another.
        EXPECT_NEAR(top.mean(), 100.0, 12.0);
        EXPECT_GE(top.lowest, 80.0);
        EXPECT_LE(top.highest, 125.0);
        EXPECT_LT(deep.mean(), 50.0);
        w->close();
    }
}

// Electrodes moved by "Import coordinates" in the mesh constructor, the window then closed without
// "Apply and close": the engine still held the mesh and the electrodes' nodes of the first forward
// run, the next job went without them and the results came back unchanged. They must be those of
// an engine given everything anew ("Restart library").
TEST_F(MainRoadTest, CoordinatesImportedInTheMeshConstructorReachTheEngine) {
    auto w = openedOn(QV_REAL_ENGINE);
    ASSERT_NE(w, nullptr);
    AppState& s = w->appState();
    auto calculated = [&] {
        std::vector<double> values;
        for (const source& src : s.survey.Sources)
            for (const datrec& d : src.data) values.push_back(d.calcRes);
        return values;
    };
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const std::vector<double> first = calculated();
    ASSERT_EQ(s.survey.EngineNeedsFullInput, 0) << "the engine holds the mesh";

    // The electrodes of the line at y = 4 moved 0.5 m along y, written as the coordinate file.
    QString text = "xo yo xn yn z\n";
    for (const elec& e : s.survey.Electrodes)
        text += QString("%1 %2 %3 %4\n").arg(e.x).arg(e.y).arg(e.x).arg(std::fabs(e.y - 4.0) < 1e-6 ? e.y + 0.5 : e.y);
    QFile file(home_.filePath("moved.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    const std::size_t meshNodes = s.mesh.ExtendedMeshNodes.size();
    // Once the window is shown: the import (its line window is accepted by the driver meanwhile),
    // then the window closed without applying.
    bool imported = false;
    std::function<void()> importAndClose = [&] {
        Tmshfrm& mesh = *w->mshfrm();
        if (!mesh.isVisible()) {
            QTimer::singleShot(0, w.get(), importAndClose);
            return;
        }
        mesh.chooseCoordsFile = [&] { return file.fileName(); };
        mesh.findChild<QAction*>("Importcoordinates1")->trigger();
        imported = true;
        mesh.close();
    };
    meshWindowHeld = true;
    QTimer::singleShot(0, w.get(), importAndClose);
    w->findChild<QAction*>("Newmodel2")->trigger();
    meshWindowHeld = false;
    ASSERT_TRUE(imported);
    ASSERT_FALSE(w->mshfrm()->isVisible());
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    ASSERT_EQ(s.mesh.ExtendedMeshNodes.size(), meshNodes) << "the rebuilt mesh keeps its size";

    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const std::vector<double> moved = calculated();
    w->findChild<QAction*>("Restartlibrary1")->trigger();
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const std::vector<double> anew = calculated();

    ASSERT_EQ(moved.size(), first.size());
    ASSERT_EQ(anew.size(), first.size());
    double largestChange = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(moved[i], anew[i], 1e-6 * std::fabs(anew[i])) << "datum " << i;
        largestChange = std::max(largestChange, std::fabs(anew[i] / first[i] - 1.0));
    }
    EXPECT_GT(largestChange, 0.01) << "the move changes the answers";
}

// Every datum has a calculated value of the kind (chargeability when `ip`).
bool everyCalculatedIs(const SurveyState& s, bool ip) {
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            const double v = ip ? d.calcIp : d.calcRes;
            if (isNoValue(v) || !std::isfinite(v)) return false;
        }
    return true;
}

bool finiteWithin(const arararofdoubleM& m, double lo, double hi) {
    if (m.empty()) return false;
    for (const auto& plane : m)
        for (const auto& column : plane)
            for (double v : column)
                if (!std::isfinite(v) || v < lo || v > hi) return false;
    return true;
}

// The chargeability road on a real Syscal export with 20 IP windows: a chargeability run before any
// resistivity response is refused with what to run; after a resistivity forward the chargeability
// forward and inversion give finite misfits, the inversion's below the forward's, with one point per
// engine iteration in "RMS vs iteration"; a time-lapse run over the last two windows gives each its
// own finite model; opening the survey again clears the old curve and status texts.
// Chargeabilities no ground can have (an IP column read in the wrong unit gave values of 1e5 % and
// more) once went into the chargeability inversion, which then ended with its misfit in the thousands
// of per cent. The reader leaves them out now, naming their lines: the survey keeps its resistivities,
// offers no chargeability mode, and the inversion that runs is the resistivity's, which fits.
TEST_F(MainRoadTest, ImpossibleChargeabilitiesAreLeftOutAndNoChargeabilityRunIsOffered) {
    QByteArray text = "c1x c2x p1x p2x res eta_a\n";
    int row = 0;
    for (int a = 1; a <= 3; ++a)
        for (int x = 0; x + 3 * a <= 11; ++x, ++row)
            text += QByteArray::number(x) + " " + QByteArray::number(x + 3 * a) + " " + QByteArray::number(x + a) + " " +
                    QByteArray::number(x + 2 * a) + " " + QByteArray::number(10.0 / a) + " " +
                    QByteArray::number(row % 2 ? 2.4e5 : -1.9e5) + "\n";
    auto w = openedText(text, "impossible.w3d");
    AppState& s = w->appState();
    ASSERT_FALSE(s.mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();
    ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(prompts_.messages[0].startsWith(QString("%1 IP values of impossible.w3d are left out").arg(row)))
        << prompts_.messages[0].toStdString();
    EXPECT_TRUE(prompts_.messages[0].contains("past any chargeability")) << prompts_.messages[0].toStdString();
    for (const source& src : s.survey.Sources)
        for (const datrec& d : src.data) {
            EXPECT_TRUE(isNoValue(d.obsIp)) << d.obsIp;
            EXPECT_FALSE(isNoValue(d.obsRes));
        }
    EXPECT_FALSE(w->findChild<QAction*>("SpeedButton7")->isVisible());

    s.calculation.MaxIterations = 2;
    prompts_.messages.clear();
    clickTool(*w, "abcToolbarButton1");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(s.model.CurParam, ParamResistivity);
    EXPECT_TRUE(w->StatusPanel(6)->text().startsWith("RMS ")) << w->StatusPanel(6)->text().toStdString();
}

// A ground of 1000 ohm m inverted with the resistivity held to 100 ohm m at most: no model inside
// the limits fits it (the best one, 100 ohm m everywhere, misses every reading by 90 %). The end of
// the run says that it did not fit and counts the cells held at the limit.
TEST_F(MainRoadTest, InversionHeldAtItsLimitSaysItDidNotFitAndCountsTheCells) {
    if (!QFileInfo(QV_REAL_ENGINE).isExecutable()) FAIL() << "the engine quarvelin64 is needed";
    // Wenner readings of a homogeneous 1000 ohm m ground: R = rho / (2 pi a).
    QByteArray text = "c1x c2x p1x p2x res\n";
    for (int a = 1; a <= 3; ++a)
        for (int x = 0; x + 3 * a <= 11; ++x)
            text += QByteArray::number(x) + " " + QByteArray::number(x + 3 * a) + " " + QByteArray::number(x + a) + " " +
                    QByteArray::number(x + 2 * a) + " " + QByteArray::number(1000.0 / (2.0 * std::numbers::pi * a), 'g', 17) +
                    "\n";
    auto w = openedText(text, "held.w3d");
    AppState& s = w->appState();
    ASSERT_FALSE(s.mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();
    setupScript = [](TSetupForm& f) {
        f.SpinEdit3->setValue(2);
        f.ComboBox2->setEditText("100");
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    ASSERT_EQ(s.calculation.MaxParam[0], 100.0);
    prompts_.messages.clear();
    clickTool(*w, "abcToolbarButton1");
    ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
    const QString said = prompts_.messages[0];
    const QRegularExpressionMatch misfit =
        QRegularExpression("^The inversion did not fit the data: its misfit ends at (\\S+) %, above the 10 % ").match(said);
    ASSERT_TRUE(misfit.hasMatch()) << said.toStdString();
    EXPECT_NEAR(misfit.captured(1).toDouble(), 90.0, 3.0) << said.toStdString();
    std::size_t cells = 0, held = 0;
    for (const auto& plane : s.model.ParamModel[ParamResistivity])
        for (const auto& column : plane)
            for (double v : column) {
                ++cells;
                held += v >= 99.9;
            }
    ASSERT_GE(held * 10, cells) << "a tenth of the cells or more at 100 ohm m";
    const QString counted = QString("%1 of %2 model cells (").arg(QLocale(QLocale::English).toString(qulonglong(held)),
                                                                 QLocale(QLocale::English).toString(qulonglong(cells)));
    EXPECT_TRUE(said.contains(counted)) << said.toStdString() << " / " << counted.toStdString();
    EXPECT_TRUE(said.contains("at the maximum of 100 ohm m")) << said.toStdString();
}

TEST_F(MainRoadTest, ChargeabilityRoadOnASyscalExport) {
    const std::string real = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real data here";
    if (!QFileInfo(QV_REAL_ENGINE).isExecutable()) FAIL() << "the engine quarvelin64 is needed";
    const QString copy = home_.filePath("ip-2d_syscal.csv");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(real), copy));
    auto w = makeWindow(QV_REAL_ENGINE);
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Syscal;
        return QStringList{copy};
    };
    clickTool(*w, "SpeedButton2");
    AppState& s = w->appState();
    ASSERT_FALSE(s.mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();
    ASSERT_EQ(s.survey.Channels.size(), 20u);
    prompts_.messages.clear();

    // A small run: two iterations.
    setupScript = [](TSetupForm& f) {
        f.SpinEdit3->setValue(2);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    ASSERT_EQ(s.calculation.MaxIterations, 2);

    // Chargeability before any resistivity response: refused, saying what to run.
    clickTool(*w, "SpeedButton7");
    ASSERT_EQ(s.model.CurParam, ParamIp);
    for (const char* command : {"SpeedButton6", "abcToolbarButton1"}) {
        prompts_.messages.clear();
        clickTool(*w, command);
        ASSERT_EQ(prompts_.messages.size(), 1) << command;
        EXPECT_TRUE(prompts_.messages[0].startsWith("Recalculate resistivity forward problem before IP modeling"))
            << prompts_.messages[0].toStdString();
        EXPECT_EQ(w->StatusPanel(6)->text(), "*") << command;
    }
    prompts_.messages.clear();

    // The resistivity response, then the chargeability forward.
    clickTool(*w, "SpeedButton5");
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    ASSERT_TRUE(everyCalculatedIs(s.survey, false));
    clickTool(*w, "SpeedButton7");
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    ASSERT_TRUE(everyCalculatedIs(s.survey, true));
    bool isNumber = false;
    // The figure says what it is here too: "RMS 12 %".
    const QString forward = w->StatusPanel(6)->text();
    ASSERT_TRUE(forward.startsWith("RMS ") && forward.endsWith(" %")) << forward.toStdString();
    const double forwardMisfit = forward.section(QLatin1Char(' '), 1, 1).toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << forward.toStdString();
    EXPECT_TRUE(std::isfinite(forwardMisfit));

    // The chargeability inversion: a better fit, a model inside its limits, and one point per
    // iteration at the engine's number (it stops after the set number of iterations).
    Trmsiter* rms = w->rmsiter();
    clickTool(*w, "abcToolbarButton1");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(w->StatusPanel(7)->text().startsWith("Inversion took")) << w->StatusPanel(7)->text().toStdString();
    // The figure after an inversion says what it is: "RMS 2.8 % after 10 iterations".
    const QString inverted = w->StatusPanel(6)->text();
    ASSERT_TRUE(inverted.startsWith("RMS ")) << inverted.toStdString();
    const double invertedMisfit = inverted.section(QLatin1Char(' '), 1, 1).toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << w->StatusPanel(6)->text().toStdString();
    EXPECT_TRUE(std::isfinite(invertedMisfit));
    EXPECT_LT(invertedMisfit, forwardMisfit);
    EXPECT_TRUE(finiteWithin(s.model.ParamModel[ParamIp], s.calculation.MinParam[1], s.calculation.MaxParam[1]));
    ASSERT_EQ(rms->PointCount(), s.calculation.MaxIterations);
    for (int i = 0; i < rms->PointCount(); ++i) {
        EXPECT_EQ((rms->Series1->data()->constBegin() + i)->key, i + 1.0);
        EXPECT_TRUE(std::isfinite((rms->Series1->data()->constBegin() + i)->value));
    }
    EXPECT_TRUE(rms->isVisible());

    // Time lapse over the last two windows: each gets a finite model of its own.
    QComboBox* channels = nullptr;
    for (QComboBox* c : w->findChildren<QComboBox*>("ComboBox3"))
        if (c->window() == w.get()) channels = c; // not the setup window's
    ASSERT_NE(channels, nullptr);
    channels->setCurrentIndex(18);
    ASSERT_EQ(s.project.ActiveChannelIndex, 18);
    s.project.MaxIterationsForNext = 2;
    w->findChild<QAction*>("imelapseinversion1")->trigger();
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const arararofdoubleM& m19 = s.survey.Channels[18].model;
    const arararofdoubleM& m20 = s.survey.Channels[19].model;
    EXPECT_TRUE(finiteWithin(m19, s.calculation.MinParam[1], s.calculation.MaxParam[1]));
    EXPECT_TRUE(finiteWithin(m20, s.calculation.MinParam[1], s.calculation.MaxParam[1]));
    EXPECT_NE(m19, m20);

    // The model section's tool text in panel 4 (as its editing tool leaves it), the run's report in
    // panel 7 and the curve in its window: none of them survives opening the survey again.
    w->StatusPanel(4)->setText("Editing");
    EXPECT_FALSE(w->StatusPanel(7)->text().isEmpty());
    // No to "Save changes to project?", No to the absolute values of its negative readings.
    prompts_.answers = {UserPrompts::Answer::No, UserPrompts::Answer::No};
    clickTool(*w, "SpeedButton2");
    EXPECT_FALSE(rms->isVisible());
    EXPECT_EQ(rms->PointCount(), 0);
    EXPECT_TRUE(w->StatusPanel(4)->text().isEmpty()) << w->StatusPanel(4)->text().toStdString();
    EXPECT_TRUE(w->StatusPanel(7)->text().isEmpty()) << w->StatusPanel(7)->text().toStdString();
    EXPECT_EQ(w->StatusPanel(6)->text(), "*");
}

} // namespace
} // namespace qv
