// The "Boreholes" commands reached from the main window's "Options" menu on an opened survey: the
// editor refused on a horizontal plane, opened on a vertical one and its boreholes taken back into
// the project; a borehole file loaded (a damaged one refused with the list kept); the list removed.

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "common/atomic_file.h"
#include "export/sounding_boreholes.h"
#include "layout/boreholes.h"
#include "layout/ui/borehole_data_window.h"
#include "layout/ui/borehole_positions.h"
#include "layout/ui/section_boreholes.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/event_settle.h"
#include "tests/support/hang_limit.h"
#include "tests/support/unreadable_files.h"

#include <QApplication>
#include <QMouseEvent>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>

#include <filesystem>

namespace qv::test {
namespace {


class BoreholeMenuGuiTest : public MainWindowTest {
protected:
    static QAction* item(TripMainForm& w, const char* name) {
        auto* menu = w.findChild<QMenu*>("Boreholes1");
        EXPECT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a;
        ADD_FAILURE() << name;
        return nullptr;
    }
};

TEST_F(BoreholeMenuGuiTest, EditorLoadAndRemoveFromTheMenu) {
    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    ASSERT_TRUE(w->OpenDataFiles({Example}));
    AppState& s = w->appState();
    ASSERT_FALSE(s.model.ModelNodes.empty());

    s.model.PlaneDir = 2;
    item(*w, "CreateEditboreholedata1")->trigger();
    EXPECT_EQ(prompts_.messages.value(0), QString("Switch to XZ or YZ plane mode"));
    EXPECT_FALSE(w->bhfrm1()->isVisible());

    // On an XZ plane the editor opens; a borehole added there comes back on that plane's node line.
    s.model.PlaneDir = 0;
    s.model.PlaneRow = 0;
    bool shown = false;
    QTimer::singleShot(0, w.get(), [&] {
        Tbhfrm1& editor = *w->bhfrm1();
        shown = editor.isVisible() && editor.windowTitle() == "Add borehole data";
        editor.AddBoreholeClick();
        editor.AdvStringGrid1->item(0, 1)->setText("4");
        editor.AddLayerClick();
        editor.AdvStringGrid1->item(1, 1)->setText("6");
        editor.close();
    });
    item(*w, "CreateEditboreholedata1")->trigger();
    EXPECT_TRUE(shown);
    ASSERT_EQ(s.project.Boreholes.size(), 1u);
    const carotagedata& hole = s.project.Boreholes[0];
    EXPECT_EQ(hole.kind, 2);
    EXPECT_TRUE(hole.onsection);
    EXPECT_EQ(hole.rowxz, 0);
    EXPECT_EQ(hole.depths, (arofdoubleM{4, 10}));
    EXPECT_EQ(hole.curve, (arofcomplexM{{0, 0}, {4, 0}, {4, 0}, {10, 0}})) << "kept in the display layout";
    EXPECT_EQ(hole.xplan, hole.xsec);
    EXPECT_TRUE(s.form.ProjectChanged);

    // A borehole file replaces the list (one in a folder named "mod1d" as well: only the file's
    // own name tells a sounding file); a damaged one is refused and the list kept.
    arcar file{hole, hole};
    file[1].caption = "second";
    for (auto& c : file) ToEditingLayout(c);
    ASSERT_TRUE(QDir(home_.path()).mkpath("MOD1D files"));
    const std::string path = home_.filePath("MOD1D files/holes.crt").toStdString();
    ASSERT_TRUE(SaveCarotageFile(path, file));
    w->boreholeFileDialog = [&] { return QString::fromStdString(path); };
    item(*w, "Loadboreholedata1")->trigger();
    ASSERT_EQ(s.project.Boreholes.size(), 2u);
    EXPECT_EQ(s.project.Boreholes[1].caption, "second");
    EXPECT_EQ(s.project.Boreholes[1].colors.size(), 4u);

    // "Set column's width" sets every borehole's width, and only to a number of its prompt's range.
    s.project.Boreholes[0].widthpct = 5;
    s.project.Boreholes[1].widthpct = 7;
    for (const char* refused : {"20", "x"}) {
        prompts_.messages.clear();
        prompts_.textAnswer = QString(refused);
        item(*w, "Setcolumnswidth1")->trigger();
        EXPECT_EQ(s.project.Boreholes[0].widthpct, 5.0) << refused;
        EXPECT_EQ(s.project.Boreholes[1].widthpct, 7.0) << refused;
        ASSERT_EQ(prompts_.messages.size(), 1) << refused;
        EXPECT_TRUE(prompts_.messages[0].contains("0.1 .. 10")) << prompts_.messages[0].toStdString();
    }
    EXPECT_EQ(prompts_.lastTextValue, QString("5")) << "the first borehole's width offered";
    prompts_.textAnswer = QString("2");
    item(*w, "Setcolumnswidth1")->trigger();
    EXPECT_EQ(s.project.Boreholes[0].widthpct, 2.0);
    EXPECT_EQ(s.project.Boreholes[1].widthpct, 2.0);
    QFile cut(QString::fromStdString(path));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    cut.resize(1000);
    cut.close();
    item(*w, "Loadboreholedata1")->trigger();
    EXPECT_EQ(s.project.Boreholes.size(), 2u);
    EXPECT_TRUE(prompts_.messages.last().contains("damaged"));

    // "model.MOD1D.crt" holds layered soundings whatever its extension says: its one sounding
    // joins the list as a resistivity column.
    const float3d corner = s.model.ModelNodes.front().front().front();
    const float3d far = s.model.ModelNodes.back().back().back();
    const QString soundings =
        writeFile(home_.filePath("model.MOD1D.crt"),
                  "sounding_number 1 title\ns_xyz " + QByteArray::number((corner.x + far.x) / 2) + " " +
                      QByteArray::number((corner.y + far.y) / 2) + "\npar_rho 5 50\npar_thick 4\n");
    w->boreholeFileDialog = [&] { return soundings; };
    prompts_.messages.clear();
    item(*w, "Loadboreholedata1")->trigger();
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    ASSERT_EQ(s.project.Boreholes.size(), 3u);
    EXPECT_EQ(s.project.Boreholes[2].kind, 3);
    EXPECT_EQ(s.project.Boreholes[2].dataindex, 0);

    item(*w, "Removeboreholedata1")->trigger();
    EXPECT_TRUE(s.project.Boreholes.empty());
}

// A borehole or sounding file is chosen by the user: a named pipe would hold the window at its open
// for as long as nobody writes to it, a huge file its memory. Both readers refuse them by their
// status before any open, with a message naming the file, and the boreholes stay.
TEST_F(BoreholeMenuGuiTest, BoreholeFilesAreReadOnlyWhenRegularAndWithinTheirBounds) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    const std::size_t holes = s.project.Boreholes.size();
    const bool changed = s.form.ProjectChanged;
    const struct Reader {
        const char* ending;
        std::uintmax_t bound;
        const char* largeReason;
        const char* refusal; ///< the message before the file's name
    } readers[] = {
        {".crt", MaxReadFileBytes, "it holds 2048 MB, more than the 1024 MB such a file can hold",
         "Cannot open the borehole file "},
        {".mod1d", SoundingFileLimit, "it holds 128 MB, more than the 64 MB such a file can hold", "Cannot open "},
    };
    for (const Reader& r : readers) {
        const std::filesystem::path folder = home_.filePath(r.ending + 1).toStdString();
        std::filesystem::create_directory(folder);
        for (const UnreadableFile& f : makeUnreadableFiles(folder, r.ending, r.bound, r.largeReason)) {
            SCOPED_TRACE(f.path);
            prompts_.messages.clear();
            w->boreholeFileDialog = [&] { return QString::fromStdString(f.path); };
            item(*w, "Loadboreholedata1")->trigger();
            EXPECT_EQ(prompts_.messages, QStringList{QString::fromStdString(r.refusal + f.path + ": " + f.reason + ".")});
            EXPECT_EQ(s.project.Boreholes.size(), holes);
            EXPECT_EQ(s.form.ProjectChanged, changed);
        }
    }
}

// A column made in the editor stands on the model section in its colour and names its layer;
// "Set column's width" takes only widths of the range it names; "Edit positions" moves it.
TEST_F(BoreholeMenuGuiTest, ColumnOnTheSectionItsWidthAndPosition) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    w->ShowModelPlane(0, 1);
    ASSERT_EQ(s.model.PlaneDir, 0);
    TTModelSection2d& section = w->ModelSection2d();

    bool pictureBehind = false;
    double labelFactor = 0;
    QTimer::singleShot(0, w.get(), [&] {
        Tbhfrm1& editor = *w->bhfrm1();
        pictureBehind = editor.BackgroundTool && editor.BackgroundTool->visible();
        labelFactor = chartTicker(editor.Chart1->yAxis).LabelFactor;
        editor.editBrush = [](int, int) { return std::optional<std::pair<int, int>>({0, 255}); };
        editor.AddBoreholeClick();
        editor.AdvStringGrid1->item(0, 1)->setText("4");
        editor.AdvStringGrid1->item(0, 4)->setText("clay");
        editor.ColourCellClick(0);
        editor.ColourCellClick(0);
        editor.close();
    });
    trigger(*w, "CreateEditboreholedata1");
    EXPECT_TRUE(pictureBehind) << "the section's picture behind the editor's chart";
    EXPECT_EQ(labelFactor, chartTicker(section.yAxis).LabelFactor) << "elevations labelled as on the section";
    EXPECT_EQ(labelFactor, -1.0);
    ASSERT_EQ(s.project.Boreholes.size(), 1u);
    const carotagedata& hole = s.project.Boreholes[0];
    ASSERT_EQ(hole.colors, (arofintM{255, 255}));

    SectionBoreholes& drawn = w->sectionBoreholes();
    const BoreholeColumnItem* tool = drawn.columnItem(0);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->visible());
    section.replot();
    const QPointF middle(section.xAxis->coordToPixel(hole.xsec), section.yAxis->coordToPixel(tool->surface + 2));
    EXPECT_EQ(section.renderToImage().pixelColor(middle.toPoint()), QColor(Qt::red));
    QMouseEvent move(QEvent::MouseMove, middle, section.mapToGlobal(middle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&section, &move);
    EXPECT_EQ(drawn.hintText(), QString("clay H = 4"));

    const double range = section.xAxis->range().size();
    for (const char* refused : {"20", "wide", "0.05"}) {
        prompts_.textAnswer = QString(refused);
        trigger(*w, "Setcolumnswidth1");
        EXPECT_EQ(s.project.Boreholes[0].widthpct, 2.0) << refused;
    }
    EXPECT_EQ(prompts_.questions.last(), QString("Set boreholes width,%"));
    EXPECT_EQ(prompts_.lastTextValue, QString("2"));
    prompts_.textAnswer = QString("5");
    trigger(*w, "Setcolumnswidth1");
    EXPECT_EQ(s.project.Boreholes[0].widthpct, 5.0);
    const double wide = section.xAxis->coordToPixel(hole.xsec + range * 0.05) - section.xAxis->coordToPixel(hole.xsec - range * 0.05);
    EXPECT_NEAR(drawn.columnItem(0)->picture().width(), std::fabs(wide), 1.5);

    // Moved 10 m along the plane; a Y that is no number is refused with a message (guards against
    // a refusal without a word) and the cell shows the borehole's Y again.
    const double x0 = hole.xplan, y0 = hole.yplan;
    prompts_.messages.clear();
    QString yShown, yAfterRefusal;
    QTimer::singleShot(0, w.get(), [&] {
        auto* table = qobject_cast<BoreholePositionsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(table, nullptr);
        QTableWidget* grid = table->AdvStringGrid1;
        EXPECT_EQ(grid->rowCount(), 1);
        const auto type = [grid](int column, const QString& text) {
            const QPoint at = grid->visualItemRect(grid->item(0, column)).center();
            QTest::mouseMove(grid->viewport(), at);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QPointer<QLineEdit> editor; // an editor closed before waits hidden for its deletion
            const auto opened = [&] {
                for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
                    if (e->isVisible()) editor = e;
                return !editor.isNull();
            };
            ASSERT_TRUE(QTest::qWaitFor(opened, kHangLimitMs)) << "the cell opens for editing";
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            // The next cell's editor must not be confused with this one while it closes.
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, kHangLimitMs));
        };
        type(1, QString::number(x0 + 10).replace('.', ','));
        yShown = grid->item(0, 2)->text();
        type(2, "north");
        yAfterRefusal = grid->item(0, 2)->text();
        table->accept();
    });
    trigger(*w, "Editpositions1");
    EXPECT_EQ(yAfterRefusal, yShown);
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].startsWith("\"north\" is not a number")) << prompts_.messages[0].toStdString();
    EXPECT_NEAR(s.project.Boreholes[0].xplan, x0 + 10, 1e-9);
    EXPECT_EQ(s.project.Boreholes[0].yplan, y0);
    EXPECT_TRUE(s.project.Boreholes[0].onsection);
    EXPECT_NEAR(drawn.columnItem(0)->axis, x0 + 10, 1e-9) << "drawn where it now stands";

    trigger(*w, "Removeboreholedata1");
    EXPECT_EQ(drawn.columnItem(0), nullptr);
}

} // namespace
} // namespace qv::test
