// Guards the "Mesh constructor" window: every control at its default and in its range, edits
// reaching the constructor's settings, the rebuild and "Apply and close" buttons driving the mesh
// generation, number boxes whose text a build cannot use, and the close refused until the mesh
// was applied once.
#include "meshui/ui/tmshfrm.h"

#include "tests/support/event_settle.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "meshui_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class TmshfrmTest : public ::testing::Test {
protected:
    void gridSurvey(int nx, int ny, double step) {
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                datump d;
                d.u = d.x = i * step;
                d.v = d.y = j * step;
                mesh.MeshElectrodes.push_back(d);
            }
        mesh.PaddingBase = (nx - 1) * step;
        logic.BuildTriangulation();
    }
    template <class T> T* child(const char* name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QApplication& app_ = app(); // before any widget
    MeshState mesh;
    SurveyState survey;
    MeshConstructor logic{mesh, survey};
    Tmshfrm window{logic};
};

TEST_F(TmshfrmTest, OpensWithEveryControlAtItsDefault) {
    EXPECT_EQ(window.windowTitle(), QString("Mesh constructor"));
    const std::pair<const char*, const char*> combos[] = {{"ComboBox1", "Regular"}, {"ComboBox2", "Automatic"},
                                                          {"ComboBox3", "Surface"}};
    for (const auto& [name, text] : combos) EXPECT_EQ(child<QComboBox>(name)->currentText(), QString(text)) << name;
    EXPECT_EQ(child<QComboBox>("ComboBox1")->count(), 3);
    const std::pair<const char*, bool> checks[] = {{"CheckBox1", true},  {"CheckBox2", false}, {"CheckBox3", false},
                                                   {"CheckBox4", false}, {"CheckBox5", false}, {"CheckBox6", false},
                                                   {"CheckBox7", false}, {"CheckBox8", false}, {"CheckBox9", false},
                                                   {"CheckBox10", false}};
    for (const auto& [name, on] : checks) EXPECT_EQ(child<QCheckBox>(name)->isChecked(), on) << name;
    const std::pair<const char*, const char*> edits[] = {{"Edit1", "0.0"}, {"Edit2", "90.0"}, {"Edit3", "0"},
                                                         {"Edit4", "0"},   {"Edit5", "0"},    {"Edit6", "0"},
                                                         {"Edit7", "1"},   {"Edit8", "1.1"},  {"Edit9", "1"},
                                                         {"Edit10", "0"}};
    for (const auto& [name, text] : edits) EXPECT_EQ(child<QLineEdit>(name)->text(), QString(text)) << name;
    struct Spin {
        const char* name;
        int value, lo, hi;
    };
    const Spin spins[] = {{"SpinEdit1", 2, 2, 500}, {"SpinEdit2", 2, 2, 500}, {"SpinEdit3", 1, 0, 10},
                          {"SpinEdit4", 1, 0, 10},  {"SpinEdit5", 12, 3, 500}, {"SpinEdit6", 1, 0, 5},
                          {"SpinEdit7", 0, 0, 100}, {"SpinEdit8", 1, 0, 5},   {"SpinEdit9", 90, 10, 99},
                          {"SpinEdit10", 90, 10, 99}};
    for (const Spin& s : spins) {
        QSpinBox* box = child<QSpinBox>(s.name);
        EXPECT_EQ(box->value(), s.value) << s.name;
        EXPECT_EQ(box->minimum(), s.lo) << s.name;
        EXPECT_EQ(box->maximum(), s.hi) << s.name;
    }
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    EXPECT_FALSE(child<QComboBox>("ComboBox3")->isVisible());
    EXPECT_FALSE(child<QCheckBox>("CheckBox6")->isVisible());
    EXPECT_FALSE(child<QGroupBox>("GroupBox5")->isVisible()) << "ranges only for manual division";
    EXPECT_FALSE(child<QGroupBox>("GroupBox7")->isVisible());
    EXPECT_FALSE(child<QSpinBox>("SpinEdit1")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("Edit1")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("GroupBox6")->title().startsWith("Z - axis,  Max depth: "));

    // Switching to manual division shows the ranges and sets both counts by hand.
    child<QComboBox>("ComboBox2")->setCurrentIndex(1);
    EXPECT_TRUE(child<QGroupBox>("GroupBox5")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBox3")->isEnabled());
    EXPECT_TRUE(child<QSpinBox>("SpinEdit1")->isEnabled());
    EXPECT_EQ(logic.controls.ComboBox2, dividetype::Manual);
    window.hide();
}

// Moves the keyboard focus from one box to another as Qt does in an active window. Qt sends focus
// events only once the window system has made the window active, and when that happens is up to the
// window system and the machine's load; the test sends them itself, so it needs no activation.
void moveFocus(QWidget* from, QWidget* to) {
    if (from) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(from, &out);
    }
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(to, &in);
}

TEST_F(TmshfrmTest, OrthogonalAnglesFollowTheTypedOne) {
    window.show();
    child<QCheckBox>("CheckBox2")->setChecked(true);
    QLineEdit* x = child<QLineEdit>("Edit1");
    x->selectAll();
    QTest::keyClicks(x, "120");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QString("30.0"));
    EXPECT_EQ(logic.controls.Edit1, "120");
    EXPECT_EQ(logic.controls.Edit2, "30.0");
    x->selectAll();
    QTest::keyClicks(x, "20");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QString("110.0"));
    QTest::keyClicks(x, "0");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QString("110.0")) << "200 is above 180: nothing changes";
    EXPECT_EQ(logic.controls.Edit1, "200");

    // The direction preview: 301 red lines while an angle box has the focus, gone when it leaves.
    x->selectAll();
    QTest::keyClicks(x, "45");
    EXPECT_EQ(window.previewLineCount(), 301);
    moveFocus(x, child<QLineEdit>("Edit7"));
    EXPECT_EQ(window.previewLineCount(), 0);
    moveFocus(child<QLineEdit>("Edit7"), child<QLineEdit>("Edit2"));
    EXPECT_EQ(window.previewLineCount(), 301) << "entering a box shows its direction";
    window.hide();
}

TEST_F(TmshfrmTest, RebuildShowsTheGridAndApplyClosesWithThePaddedMesh) {
    gridSurvey(6, 5, 2.0);
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    // Fresh field data: closing before "Apply and close" is refused.
    window.reject();
    EXPECT_TRUE(window.isVisible());

    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    ASSERT_EQ(mesh.XYGrid.size(), 13u);
    ASSERT_EQ(mesh.XYGrid[0].size(), 11u);
    EXPECT_EQ(window.Chart1->graph(0)->dataCount(), 30);
    EXPECT_GT(window.Chart1->plottableCount(), 0);
    EXPECT_EQ(child<QLineEdit>("Edit5")->text(), QString("10")) << "the survey extent goes into the range boxes";

    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(mesh.NodeDepths.size(), 13u);
    EXPECT_EQ(mesh.ExtendedMeshNodes.size(), 13u + 2u * static_cast<std::size_t>(mesh.XYPaddingCount));
    EXPECT_EQ(logic.SettingsVector, logic.GetSettingsVector());

    // Once applied, the window may be closed freely.
    window.show();
    window.reject();
    EXPECT_FALSE(window.isVisible());
}

// A number box whose text does not read, or a start height or increment of zero or below,
// refuses "Rebuild" and "Apply and close" with a message naming the box; the mesh stays as it
// was and the window stays open. (Once "abc" as start height built levels up to 2.6e9 m, "0" gave
// all-zero levels and "-1" levels that went up and down.)
TEST_F(TmshfrmTest, NumberBoxesWithBadTextRefuseRebuildAndApply) {
    gridSurvey(6, 5, 2.0);
    QStringList messages;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    QSignalSpy changed(&window, &Tmshfrm::meshChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    const ararofcomplexM grid = mesh.XYGrid;
    const arararoffloat3dM nodes = mesh.ExtendedMeshNodes;

    const struct {
        const char* box;
        const char* text;
        const char* named;
    } cases[] = {{"Edit7", "abc", "\"Start height\""}, {"Edit7", "0", "\"Start height\""},
                 {"Edit7", "-1", "\"Start height\""},  {"Edit8", "", "\"Increment\""},
                 {"Edit8", "-0.5", "\"Increment\""},   {"Edit9", "x", "\"Topo coeff\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        QLineEdit* box = child<QLineEdit>(c.box);
        const QString old = box->text();
        box->setFocus();
        box->selectAll();
        if (*c.text)
            QTest::keyClicks(box, c.text);
        else
            QTest::keyClick(box, Qt::Key_Delete);
        for (const char* button : {"SpeedButton1", "Button1"}) {
            messages.clear();
            if (QString(button) == "Button1")
                QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
            else
                QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
            ASSERT_EQ(messages.size(), 1) << button;
            EXPECT_TRUE(messages[0].contains(c.named)) << messages[0].toStdString();
            EXPECT_TRUE(window.isVisible()) << button;
            EXPECT_EQ(mesh.XYGrid, grid) << button;
            EXPECT_EQ(mesh.ExtendedMeshNodes, nodes) << button;
            EXPECT_TRUE(mesh.NodeDepths.empty()) << button;
        }
        box->selectAll();
        QTest::keyClicks(box, old);
    }
    EXPECT_EQ(changed.count(), 1) << "a refused command changes no mesh";
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(TmshfrmTest, NodeCountByStepAsksOnlyForCountsSetByHand) {
    int asked = 0;
    window.askText = [&asked](const QString& title, const QString&) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(title, QString("Set X axis step, m"));
        return QString("0.25");
    };
    logic.controls.Edit3 = "0";
    logic.controls.Edit5 = "100";
    window.askStep(0);
    EXPECT_EQ(asked, 0);
    logic.controls.CheckBox3 = true;
    window.askStep(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(child<QSpinBox>("SpinEdit1")->value(), 300);
}

} // namespace
} // namespace qv
