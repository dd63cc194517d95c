// The model files, exports, model slots, plane copy and electrode coordinate file reached from the
// main window and the mesh constructor on the example project.
#include "tests/app/main_window_fixture.h"

#include "app/ui/main_window.h"
#include "common/atomic_file.h"
#include "core/number_text.h"
#include "export/model_files.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/model_section_2d.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "view3d/model_planes.h"
#include "tests/export/vtk_reader.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QToolBar>

namespace qv::test {
namespace {


class ModelExportGuiTest : public MainWindowTest {
protected:
    std::unique_ptr<TripMainForm> opened() {
        auto w = makeWindow();
        EXPECT_TRUE(w->OpenDataFiles({Example}));
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        return w;
    }
    static void trigger(QObject& owner, const char* item) {
        auto* action = owner.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void scale(ModelState& m, int p, double f) {
        for (auto& plane : m.ParamModel[p])
            for (auto& column : plane)
                for (double& v : column) v *= f;
    }
};

TEST_F(ModelExportGuiTest, ImportExportItemsAndSaveTypesWriteTheirFiles) {
    auto w = opened();
    const ModelState& m = w->appState().model;
    const std::size_t nx = m.ModelNodes.size(), ny = m.ModelNodes[0].size(), nz = m.ModelNodes[0][0].size();
    QStringList titles;
    w->modelFileDialog = [&](const QString& title, const QString&) {
        titles << title;
        return home_.filePath("model.txt");
    };
    trigger(*w, "Exportmod2d1");
    trigger(*w, "Exportmod3d1");
    trigger(*w, "ExporttoParaview1");
    EXPECT_EQ(titles, (QStringList{"Export mod2d", "Export mod3d", "Export to Paraview"}));

    ModelFile plane, whole;
    std::string message;
    ASSERT_TRUE(ReadModelFile(contents(home_.filePath("model.mod2d")).toStdString(), ModelFileKind::Mod2d, "m", plane, message))
        << message;
    ararofdoubleM shown;
    GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[0], shown);
    EXPECT_EQ(plane.params[FindModelFileParam(plane, "rho")].values.size(), shown.size());
    ASSERT_TRUE(ReadModelFile(contents(home_.filePath("model.mod3d")).toStdString(), ModelFileKind::Mod3d, "m", whole, message))
        << message;
    EXPECT_EQ(whole.nx, static_cast<int>(nx));
    EXPECT_EQ(whole.params[0].values[0][0], m.ParamModel[0][0][0][0]);
    EXPECT_TRUE(contents(home_.filePath("model.vtk")).startsWith("# vtk DataFile Version 3.0\nStart resistivity model \n"));

    w->saveDialog = [&](int& filter) { return home_.filePath(filter == 5 ? "nodes.txt" : "plane.dat"); };
    ASSERT_TRUE(w->SpeedButton3Click(5));
    ASSERT_TRUE(w->SpeedButton3Click(6));
    EXPECT_EQ(contents(home_.filePath("nodes.dat")).count('\n'), static_cast<qsizetype>(1 + nx * ny * nz));
    const QByteArray planeFile = contents(home_.filePath("plane.dat"));
    EXPECT_TRUE(planeFile.startsWith(m.PlaneDir == 0 ? "#X\tZ\t" : m.PlaneDir == 1 ? "#Y\tZ\t" : "#X\tY\t"));
    ararofcomplexM nodes;
    GetNodePlane(m.PlaneDir, m.PlaneRow, m.ModelNodes, nodes);
    EXPECT_EQ(planeFile.count('\n'), static_cast<qsizetype>(1 + nodes.size() * nodes[0].size()));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

// Guards against "Export mod2d" asking for a file name on a horizontal plane and then writing
// nothing without a word.
TEST_F(ModelExportGuiTest, Mod2dOfAHorizontalPlaneSaysWhyBeforeAskingForAName) {
    auto w = opened();
    ModelState& m = w->appState().model;
    w->appState().view3d.CutIndex[2] = 1;
    w->frm3dset().item("XY2")->trigger();
    ASSERT_EQ(m.PlaneDir, 2);
    int asked = 0;
    w->modelFileDialog = [&](const QString&, const QString&) {
        ++asked;
        return home_.filePath("plan.mod2d");
    };
    trigger(*w, "Exportmod2d1");
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(home_.filePath("plan.mod2d")));
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("switch to XZ or YZ plane")) << prompts_.messages[0].toStdString();

    // Back on a vertical plane the section is written.
    w->frm3dset().item("XZ2")->trigger();
    ASSERT_EQ(m.PlaneDir, 0);
    trigger(*w, "Exportmod2d1");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFile::exists(home_.filePath("plan.mod2d")));
}

TEST_F(ModelExportGuiTest, BufferSlotsStoreLoadAndTravelInTheProject) {
    auto w = opened();
    ModelState& m = w->appState().model;
    const ModelState original = m;
    int asked = 0;
    int direction = 0;
    w->askBufferDirection = [&] {
        ++asked;
        return direction;
    };
    auto* item = w->findChild<QAction*>("Model21");
    ASSERT_NE(item, nullptr);

    // An empty slot stores at once; the cancelled name box keeps the proposed name.
    item->trigger();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(prompts_.questions.value(0), "Set item name");
    EXPECT_EQ(prompts_.lastTextValue, "Model 2");
    w->Buffer1Click();
    EXPECT_TRUE(item->isChecked());

    scale(m, 0, 4.0);
    direction = 0; // the dialog closed: nothing happens
    item->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_NE(m.ParamModel[0], original.ParamModel[0]);
    direction = 2; // "From buffer"
    item->trigger();
    EXPECT_EQ(m.ParamModel[0], original.ParamModel[0]);

    // "To buffer" asks for the name again and proposes the one given before.
    prompts_.textAnswer = "Deep block";
    direction = 1;
    item->trigger();
    EXPECT_EQ(prompts_.lastTextValue, "Model 2");
    w->Buffer1Click();
    EXPECT_EQ(item->text(), "Deep block");

    // Saved and opened again, the slot is still there.
    w->saveDialog = [&](int&) { return home_.filePath("with_slot.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click(1));
    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("with_slot.w3d")}));
    const ModelSlot& slot = other->appState().project.ModelSlots[1];
    EXPECT_EQ(slot.name, "Deep block");
    EXPECT_EQ(slot.filled.size(), 1u);
    EXPECT_EQ(slot.models[0], original.ParamModel[0]);
    other->Buffer1Click();
    EXPECT_EQ(other->findChild<QAction*>("Model21")->text(), "Deep block");
    EXPECT_FALSE(other->findChild<QAction*>("Model11")->isChecked());
}

TEST_F(ModelExportGuiTest, SlotOfAnotherMeshAndOnlyCurrentLoadWhatTheyShould) {
    auto w = opened();
    ModelState& m = w->appState().model;
    w->askBufferDirection = [] { return 2; };
    m.ParamPresent[1] = 1;
    m.ParamModel[1] = m.ParamModel[0];
    m.ParamCellLimits[1] = m.ParamCellLimits[0];
    trigger(*w, "Model11");
    const arararofdoubleM stored = m.ParamModel[1];

    // Only the shown parameter is loaded: with IP shown, resistivity keeps its new values.
    scale(m, 0, 3.0);
    scale(m, 1, 3.0);
    const arararofdoubleM changed = m.ParamModel[0];
    m.CurParam = 1;
    trigger(*w, "Onlycurrent1");
    trigger(*w, "Model11");
    EXPECT_EQ(m.ParamModel[1], stored);
    EXPECT_EQ(m.ParamModel[0], changed);
    m.CurParam = 0;

    // A slot of another mesh: a message, nothing loaded.
    w->appState().project.ModelSlots[0].models[0].pop_back();
    prompts_.messages.clear();
    trigger(*w, "Model11");
    EXPECT_EQ(m.ParamModel[0], changed);
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("other dimensions"));
}

TEST_F(ModelExportGuiTest, ToolbarCopiesThePlaneAndPastesItOntoTheShownOne) {
    auto w = opened();
    ModelState& m = w->appState().model;
    m.PlaneDir = 0;
    m.PlaneRow = 0;
    scale(m, 0, 1.0);
    m.ParamModel[0][0][0][0] = 777.0; // mark the copied plane
    auto* toolbar = w->findChild<QToolBar*>("dfsToolBar1", Qt::FindDirectChildrenOnly);
    ASSERT_NE(toolbar, nullptr);
    trigger(*toolbar, "abcToolbarButton2");
    EXPECT_EQ(w->planeBuffer().dir, 0);
    m.PlaneRow = 2;
    trigger(*toolbar, "abcToolbarButton3");
    EXPECT_EQ(m.ParamModel[0][0][2][0], 777.0);
    ararofdoubleM copied, pasted;
    GetPlaneDouble(0, 0, m.ParamModel[0], copied);
    GetPlaneDouble(0, 2, m.ParamModel[0], pasted);
    EXPECT_EQ(pasted, copied);
    EXPECT_TRUE(w->state().ProjectChanged);

    // "Current&&-" of the paste menu reaches every plane up to the shown one.
    w->findChild<QAction*>("Current3")->setChecked(true);
    m.PlaneRow = 1;
    m.ParamModel[0][0][1][0] = 1.0;
    trigger(*toolbar, "abcToolbarButton3");
    EXPECT_EQ(m.ParamModel[0][0][1][0], 777.0);
}

// Guards against "Save data" keeping two or three digits: the survey opened from the saved file
// had other resistances than the one saved.
TEST_F(ModelExportGuiTest, ObservedDataSavedAndOpenedAgainKeepEveryDigit) {
    auto w = opened();
    SurveyState& saved = w->appState().survey;
    for (source& src : saved.Sources)
        for (datrec& d : src.data) d.obsRes /= 3;
    w->saveDialog = [&](int&) { return home_.filePath("observed.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click(3));
    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("observed.w3d")}));
    const SurveyState& read = other->appState().survey;
    ASSERT_EQ(read.Sources.size(), saved.Sources.size());
    std::size_t compared = 0, differing = 0;
    for (std::size_t i = 0; i < saved.Sources.size(); ++i) {
        ASSERT_EQ(read.Sources[i].data.size(), saved.Sources[i].data.size());
        for (std::size_t k = 0; k < saved.Sources[i].data.size(); ++k, ++compared)
            differing += read.Sources[i].data[k].obsRes != saved.Sources[i].data[k].obsRes;
    }
    EXPECT_GT(compared, 100u);
    EXPECT_EQ(differing, 0u) << "resistances that came back other than saved";
}

// Guards against "Export to Paraview" writing the stored depths: the model opened upside down and
// a survey on a slope lost its elevations.
TEST_F(ModelExportGuiTest, ParaviewFileHasTheElevationsTheModelSectionShows) {
    if (!vtkReaderPresent()) GTEST_SKIP() << "python3-vtk9 is not installed";
    // The example survey on a slope: the ground rises 0.3 m a metre along x and 0.2 m along y.
    const QByteArray example = contents(Example);
    QByteArray text = example.left(example.indexOf("\ntopo") + 1) + "topo\r\n";
    for (const QByteArray& line : example.mid(example.indexOf("\ntopo") + 1).split('\n').mid(1)) {
        const arofdoubleM p = ParseDoubles(line.toStdString());
        if (p.size() < 3) continue;
        text += QByteArray::fromStdString(FloatToTextShortest(p[0]) + " " + FloatToTextShortest(p[1]) + " " +
                                          FloatToTextShortest(5 + 0.3 * p[0] + 0.2 * p[1]) + "\r\n");
    }
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("slope.w3d"), text)}));
    ModelState& m = w->appState().model;
    w->appState().view3d.CutIndex[0] = 2;
    w->frm3dset().item("XZ2")->trigger();
    ASSERT_EQ(m.PlaneDir, 0);
    ASSERT_EQ(m.PlaneRow, 2);
    w->modelFileDialog = [&](const QString&, const QString&) { return home_.filePath("slope.vtk"); };
    trigger(*w, "ExporttoParaview1");
    const std::vector<VtkRead> read = readWithVtk({home_.filePath("slope.vtk").toStdString()});
    const std::size_t nx = m.ModelNodes.size(), ny = m.ModelNodes[0].size(), nz = m.ModelNodes[0][0].size();
    ASSERT_EQ(read[0].nodes.size(), nx * ny * nz);

    // The top cells of the section against the same four nodes in the file: the centre's elevation
    // as the section labels it is the mean z VTK reads.
    TTModelSection2d& section = w->ModelSection2d();
    const ararofcomplexM& shown = section.sectionData().Nodes;
    ASSERT_EQ(shown.size(), nx);
    const ChartAxisTicker& vertical = chartTicker(section.yAxis);
    auto vtkNode = [&](std::size_t i, std::size_t k) { return read[0].nodes[(k * ny + 2) * nx + i]; };
    for (std::size_t i = 0; i + 1 < nx; ++i) {
        const double centre = (shown[i][0].im + shown[i + 1][0].im + shown[i][1].im + shown[i + 1][1].im) / 4;
        double z = 0;
        for (std::size_t c = 0; c < 4; ++c) z += vtkNode(i + c % 2, c / 2)[2] / 4;
        EXPECT_NEAR(z, vertical.labelValue(centre), 1e-9) << "top cell " << i;
        EXPECT_EQ(vtkNode(i, 0)[0], shown[i][0].re);
        EXPECT_GT(vtkNode(i, 0)[2], vtkNode(i, 1)[2]) << "z grows upward";
    }
    // The top nodes lie on the ground, which stands 5 to 13.2 m high and rises 0.3 m a metre along
    // the section (the mesh's own interpolation of the ground is not under test here).
    for (std::size_t i = 0; i < nx; ++i) {
        const double top = vtkNode(i, 0)[2];
        EXPECT_TRUE(top >= 5 && top <= 13.2) << "top node " << i << " at " << top;
    }
    const std::array<double, 3> first = vtkNode(0, 0), last = vtkNode(nx - 1, 0);
    EXPECT_NEAR((last[2] - first[2]) / (last[0] - first[0]), 0.3, 0.05);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(ModelExportGuiTest, CoordinatesExportedAndImportedRebuildTheSameMesh) {
    auto w = opened();
    Tmshfrm& mesh = *w->mshfrm();
    const QString file = home_.filePath("electrodes.txt");
    mesh.chooseCoordsSaveFile = [&] { return file; };
    mesh.chooseCoordsFile = [&] { return file; };
    const ararofcomplexM gridBefore = w->appState().mesh.XYGrid;
    const std::size_t electrodes = w->appState().survey.Electrodes.size();

    trigger(mesh, "Exportcoordinates1");
    EXPECT_EQ(contents(file).count('\n'), static_cast<qsizetype>(1 + electrodes));
    trigger(mesh, "Importcoordinates1");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const ararofcomplexM& gridAfter = w->appState().mesh.XYGrid;
    ASSERT_EQ(gridAfter.size(), gridBefore.size());
    for (std::size_t i = 0; i < gridAfter.size(); ++i)
        for (std::size_t j = 0; j < gridAfter[i].size(); ++j) {
            EXPECT_NEAR(gridAfter[i][j].re, gridBefore[i][j].re, 1e-9);
            EXPECT_NEAR(gridAfter[i][j].im, gridBefore[i][j].im, 1e-9);
        }

    // A file short of electrodes is refused with its message, nothing moves.
    QByteArray text = contents(file);
    text.truncate(text.lastIndexOf('\n', text.size() - 2) + 1);
    writeFile(file, text);
    const aelc before = w->appState().survey.Electrodes;
    trigger(mesh, "Importcoordinates1");
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_EQ(prompts_.messages[0], "Not enough records in file");
    EXPECT_EQ(w->appState().survey.Electrodes.size(), before.size());
    EXPECT_EQ(w->appState().survey.Electrodes.back().x, before.back().x);

    // A word where the first electrode's new x stands leaves its line out, and so the file, naming
    // the line (its numbers alone moved the electrode to the next fields' values); a note with
    // numbers below the records is passed over, and said once the electrodes are moved.
    trigger(mesh, "Exportcoordinates1");
    const QByteArray exported = contents(file);
    QList<QByteArray> lines = exported.split('\n');
    QList<QByteArray> fields = lines[1].simplified().split(' ');
    fields[2] = "abc";
    lines[1] = fields.join(' ');
    writeFile(file, lines.join('\n'));
    prompts_.messages.clear();
    trigger(mesh, "Importcoordinates1");
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_EQ(prompts_.messages[0],
              "Not enough records in file\n1 line is left out: the xn is not a number on line 2 (\"abc\").");
    EXPECT_EQ(w->appState().survey.Electrodes.front().x, before.front().x);

    writeFile(file, exported + "# moved 2024 05 01\r\n");
    prompts_.messages.clear();
    trigger(mesh, "Importcoordinates1");
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_EQ(prompts_.messages[0], QString("1 line is left out: the xo is not a number on line %1 (\"#\").").arg(electrodes + 2));
}

} // namespace
} // namespace qv::test
