// The "Boreholes" commands reached from the main window's "Options" menu on an opened survey: the
// editor refused on a horizontal plane, opened on a vertical one and its boreholes taken back into
// the project; a borehole file loaded (a damaged one refused with the list kept); the list removed.

#include "layout/boreholes.h"
#include "layout/ui/tbhfrm1.h"
#include "tests/app/main_window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>

namespace qv::test {
namespace {

const QString Example = QV_SOURCE_DIR "/examples/blocks3d.w3d";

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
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

    // A borehole file replaces the list; a damaged one is refused and the list kept.
    arcar file{hole, hole};
    file[1].caption = "second";
    for (auto& c : file) ToEditingLayout(c);
    const std::string path = home_.filePath("holes.crt").toStdString();
    ASSERT_TRUE(SaveCarotageFile(path, file));
    w->boreholeFileDialog = [&] { return QString::fromStdString(path); };
    item(*w, "Loadboreholedata1")->trigger();
    ASSERT_EQ(s.project.Boreholes.size(), 2u);
    EXPECT_EQ(s.project.Boreholes[1].caption, "second");
    EXPECT_EQ(s.project.Boreholes[1].colors.size(), 4u);
    QFile cut(QString::fromStdString(path));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    cut.resize(1000);
    cut.close();
    item(*w, "Loadboreholedata1")->trigger();
    EXPECT_EQ(s.project.Boreholes.size(), 2u);
    EXPECT_TRUE(prompts_.messages.last().contains("damaged"));

    item(*w, "Removeboreholedata1")->trigger();
    EXPECT_TRUE(s.project.Boreholes.empty());
}

} // namespace
} // namespace qv::test
