// The data views of the main window driven as a user does: a survey opened, its datum shown with
// the apparent resistivity worked out by hand, a datum picked with the mouse, the IP display
// units, the neighbouring levels of the plan, the plan modes, a project reopened with its view
// state, and a cross-hole survey's electrodes at their depths in the mesh views and the 3D view.

#include "app/data_views.h"
#include "app/open_filters.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "core/number_text.h"
#include "qc/ui/data_table_window.h"
#include "core/style_text.h"
#include "charts/ui/projection_chart.h"
#include "tests/app/grid_survey_text.h"
#include "tests/support/event_settle.h"
#include "tests/app/main_window_fixture.h"
#include "view3d/mode_faces.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qv::test {
namespace {


/// Two boreholes `gap` apart along x, `perHole` electrodes each at `step`, 2 step, ... below the
/// surface (a buried electrode's z is negative in the data file), measured with the current bipole
/// in the first hole and the potential bipole in the second, over a half-space of 100 ohm-m.
QByteArray crossHoleSurvey(double gap, int perHole, double step) {
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\n";
    auto at = [&](double x, int k) {
        return FloatToTextDigits(x, 2, 0) + " 0 " + FloatToTextDigits(-(k + 1) * step, 4, 0) + " ";
    };
    for (int a = 0; a + 1 < perHole; a += 2)
        for (int m = 0; m + 1 < perHole; ++m)
            text += at(0, a) + at(0, a + 1) + at(gap, m) + at(gap, m + 1) + "100\n";
    return QByteArray::fromStdString(text);
}

class DataViewsGuiTest : public MainWindowTest {
protected:
    /// A selector of the toolbar panel (the mesh constructor has combos of the same names).
    static QComboBox* combo(TripMainForm& w, const char* name) {
        return w.findChild<QToolBar*>("Panel1")->findChild<QComboBox*>(name);
    }
    /// Whether the toolbar panel shows the selector (through its action).
    static bool onPanel(QComboBox* selector) {
        auto* bar = qobject_cast<QToolBar*>(selector->parentWidget());
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == selector) return a->isVisible();
        return false;
    }
    static void send(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    /// Index of the chart point standing for (source, datum), -1 when none does.
    static int pointOf(const TPseudoSection2d& chart, int source, int datum) {
        for (std::size_t i = 0; i < chart.data().PointKeys.size(); ++i)
            if (chart.data().PointKeys[i][0] == source && chart.data().PointKeys[i][1] == datum) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(DataViewsGuiTest, ChannelPlotFollowsTheTimeLapseMenuAndPicks) {
    // The IP line with three decay windows per datum, at 0.1, 0.2 and 0.4 s.
    QByteArray text = "time_#chann 0.1 0.2 0.4\nc1x c2x p1x p2x res ipi1 ipi2 ipi3\n";
    for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
        if (!row.isEmpty()) text += row.left(row.lastIndexOf(' ')) + " 8 4 2\n";
    auto w = openedWindow(writeFile(home_.filePath("windows.w3d"), text));
    ASSERT_EQ(w->appState().survey.Channels.size(), 3u);
    QAction* timeLapse = w->findChild<QMenu*>("imelapse1")->menuAction();
    EXPECT_FALSE(timeLapse->isVisible()) << "decay windows belong to the IP view";
    w->SwitchParameterView(ParamIp);
    EXPECT_TRUE(timeLapse->isVisible());
    EXPECT_TRUE(onPanel(combo(*w, "ComboBox3")));

    bool shown = false;
    std::vector<std::array<int, 3>> drawn; // source, datum, points
    w->pickHooks.channelPlotVisible = [&] { return shown; };
    w->pickHooks.showChannelPlot = [&] { shown = true; };
    w->pickHooks.drawChannelCurve = [&](const ChannelCurve& c, int source, int datum, bool pushUndo) {
        EXPECT_TRUE(pushUndo);
        EXPECT_EQ(c.bottomCaption, "<font name=arial>t<font name=arial size=-1>s") << "windows by their times";
        EXPECT_EQ(c.points.back().x, 0.4);
        drawn.push_back({source, datum, static_cast<int>(c.points.size())});
    };
    trigger(*w, "Channelplot1");
    ASSERT_EQ(drawn.size(), 1u) << "drawn once the window shows";
    EXPECT_EQ(drawn[0], (std::array<int, 3>{0, 0, 3})) << "no pick yet: the first datum";

    TPseudoSection2d& first = *w->PseudoSection(1);
    ASSERT_GE(first.data().PointKeys.size(), 2u);
    first.ClickSeries(first.PointSeries, 1, Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(drawn.size(), 2u) << "a pick plots its datum while the window shows";
    EXPECT_EQ(drawn[1][0], first.data().PointKeys[1][0]);
    EXPECT_EQ(drawn[1][1], first.data().PointKeys[1][1]);
}

TEST_F(DataViewsGuiTest, OpenedSurveyShowsTheDatumAndAPickMarksItsElectrodes) {
    auto w = openedWindow(Example);
    const SurveyState& survey = w->appState().survey;
    // The datum A (2, 0), B (0, 0), M (4, 0), N (6, 0) with resistance 2.687390817901229 in the file.
    int source = -1, datum = -1;
    for (std::size_t s = 0; s < survey.Sources.size() && source < 0; ++s) {
        const auto& src = survey.Sources[s];
        const auto& e = survey.Electrodes;
        if (src.b < 0 || e[src.a].x != 2 || e[src.a].y != 0 || e[src.b].x != 0 || e[src.b].y != 0) continue;
        for (std::size_t k = 0; k < src.data.size(); ++k) {
            const datrec& d = src.data[k];
            if (d.n >= 0 && e[d.m].x == 4 && e[d.m].y == 0 && e[d.n].x == 6 && e[d.n].y == 0) {
                source = static_cast<int>(s);
                datum = static_cast<int>(k);
            }
        }
    }
    ASSERT_GE(source, 0);
    const datrec& d = survey.Sources[source].data[datum];
    auto* lines = combo(*w, "ComboBox1");
    ASSERT_TRUE(onPanel(lines));
    lines->setCurrentIndex(d.line);
    ASSERT_EQ(w->appState().project.ActiveLineIndex, d.line);

    // G = 2 pi / (1/AM - 1/AN - 1/BM + 1/BN) = 2 pi / (1/2 - 1/4 - 1/4 + 1/6) = 12 pi.
    TPseudoSection2d& first = *w->PseudoSection(1);
    const int i = pointOf(first, source, datum);
    ASSERT_GE(i, 0);
    EXPECT_NEAR(first.data().PointList[static_cast<std::size_t>(i) + 1].Value, 2.687390817901229 * 12.0 * M_PI, 1e-9);
    EXPECT_NEAR(2.687390817901229 * 12.0 * M_PI, 101.312, 0.0005);
    EXPECT_EQ(ChartTitleOf(first), "Observed apparent resistivity");

    // Before any calculation: two panes of equal width, the second empty, no misfit.
    TPseudoSection2d& second = *w->PseudoSection(2);
    EXPECT_TRUE(second.isVisible());
    const QList<int> sizes = w->findChild<QSplitter*>("abcBiSplit1")->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);
    EXPECT_EQ(second.data().pointTotal(), 0);
    EXPECT_EQ(w->StatusPanel(6)->text(), "*");

    // Pressing on the datum marks its electrodes on the plan: A and B red, M and N blue.
    const ChartPointSeries& points = *first.PointSeries;
    const QPointF pixel = points.coordsToPixels(points.point(i).x, points.point(i).y);
    send(&first, QEvent::MouseMove, pixel, Qt::NoButton);
    EXPECT_FALSE(w->StatusPanel(1)->text().isEmpty());
    EXPECT_EQ(w->StatusPanel(1)->text(), first.CursorText) << "panel 1 shows the cursor text";
    send(&first, QEvent::MouseButtonPress, pixel, Qt::LeftButton);
    ASSERT_EQ(first.ClickedKey1, source);
    ASSERT_EQ(first.ClickedKey2, datum);
    const ChartPointSeries& marks = *w->PseudoSection(4)->MarkSeries;
    ASSERT_EQ(marks.count(), 4);
    const struct {
        double x;
        QColor colour;
    } expected[] = {{2, Qt::red}, {0, Qt::red}, {4, Qt::blue}, {6, Qt::blue}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(marks.point(k).x, expected[k].x) << k;
        EXPECT_EQ(marks.point(k).y, 0.0) << k;
        EXPECT_EQ(marks.point(k).color, expected[k].colour) << k;
    }
    EXPECT_EQ(first.MarkSeries->count(), 4) << "the datum lies on the active line";
    EXPECT_EQ(w->appState().view3d.PickedDatumElectrodes,
              (std::array<std::int32_t, 4>{survey.Sources[source].a, survey.Sources[source].b, d.m, d.n}));
    send(&first, QEvent::MouseButtonRelease, pixel, Qt::NoButton);
    EXPECT_EQ(marks.count(), 0) << "releasing clears the marks";
    EXPECT_EQ(w->PickedDatum, (std::array<int, 2>{source, datum})) << "the pick stays for the channel plot";
    EXPECT_EQ(w->appState().view3d.PickedDatumElectrodes, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));

    // The model section's cursor texts go to panels 1, 3 and 4.
    TTModelSection2d& model = w->ModelSection2d();
    send(&model, QEvent::MouseMove, QPointF(model.axisRect()->center()), Qt::NoButton);
    EXPECT_FALSE(model.data().PositionText.empty());
    EXPECT_EQ(w->StatusPanel(1)->text().toStdString(), model.data().PositionText);
    EXPECT_EQ(w->StatusPanel(4)->text().toStdString(), model.data().ToolText);

    // A pick from a survey that no longer has that datum marks nothing.
    w->MarkDatum(QPoint(static_cast<int>(survey.Sources.size()), 0));
    EXPECT_EQ(marks.count(), 0);
}

TEST_F(DataViewsGuiTest, DataSetChoicesRedrawTheSecondPane) {
    auto w = openedWindow(Example);
    TPseudoSection2d& second = *w->PseudoSection(2);
    trigger(*w, "Datamisfit1");
    EXPECT_EQ(ChartTitleOf(second), "Misfit apparent resistivity");
    EXPECT_EQ(ChartTitleOf(*w->PseudoSection(4)), "Misfit apparent resistivity");
    trigger(*w, "Observed1");
    EXPECT_EQ(ChartTitleOf(second), "Calculated apparent resistivity") << "the second pane follows at once";
    EXPECT_EQ(ChartTitleOf(*w->PseudoSection(4)), "Observed apparent resistivity");
    trigger(*w, "Resistance1");
    EXPECT_EQ(ChartTitleOf(*w->PseudoSection(1)), "Observed resistance");
}

// A new survey leaves the calculated pane empty: it frames the new survey as the observed pane
// does and keeps none of the axes it had for the survey before.
TEST_F(DataViewsGuiTest, EmptyCalculatedPaneOfANewSurveyKeepsNoAxesOfTheOldOne) {
    // Wenner arrays on a line of 12 electrodes `step` apart.
    const auto line = [](double step) {
        QByteArray text = "c1x c2x p1x p2x res\n";
        for (int a = 1; a <= 3; ++a)
            for (int x = 0; x + 3 * a <= 11; ++x)
                for (int at : {x, x + 3 * a, x + a, x + 2 * a}) text += QByteArray::number(at * step) + (at == x + 2 * a ? " 5\n" : " ");
        return text;
    };
    auto w = openedWindow(writeFile(home_.filePath("short.w3d"), line(1.0)));
    // As after a forward run: every datum calculated as measured.
    for (source& src : w->appState().survey.Sources)
        for (datrec& d : src.data) {
            d.calcRes = d.obsRes;
            d.calcRoa = d.obsRoa;
        }
    w->DrawDataSections(false);
    const TPseudoSection2d& observed = *w->PseudoSection(1);
    const TPseudoSection2d& calculated = *w->PseudoSection(2);
    ASSERT_GE(calculated.data().PointCount, 3);
    const QCPRange before = calculated.xAxis->range();

    prompts_.answers = {UserPrompts::Answer::No}; // the first survey is not kept
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("long.w3d"), line(5.0))}));
    ASSERT_LT(calculated.data().PointCount, 3) << "nothing is calculated for the new survey";
    // The new survey's electrodes lie five times as far apart.
    ASSERT_GT(observed.xAxis->range().size(), 3 * before.size());
    for (const auto& [shown, truth] : {std::pair{calculated.xAxis->range(), observed.xAxis->range()},
                                       std::pair{calculated.yAxis->range(), observed.yAxis->range()}}) {
        EXPECT_DOUBLE_EQ(shown.lower, truth.lower);
        EXPECT_DOUBLE_EQ(shown.upper, truth.upper);
    }
}

TEST_F(DataViewsGuiTest, PaneSettingsCopiedToTheOtherPane) {
    auto w = openedWindow(Example);
    TPseudoSection2d& first = *w->PseudoSection(1);
    TPseudoSection2d& second = *w->PseudoSection(2);
    // Observed beside calculated: levels and looks follow, so both use one scale.
    first.data().ShowIsolines = false;
    first.PointSeries->pointerSize = 5;
    first.xAxis->setRangeReversed(true);
    w->SyncPseudoSections(first.xAxis);
    EXPECT_FALSE(second.data().ShowIsolines);
    EXPECT_EQ(second.PointSeries->pointerSize, 5);
    EXPECT_TRUE(second.xAxis->rangeReversed());
    EXPECT_EQ(second.data().GetSettingsText(), first.data().GetSettingsText());

    // Beside a misfit only the axes and the colour-bar font follow. (The misfit pane comes with
    // its own stored settings.)
    trigger(*w, "Datamisfit1");
    const std::string misfitLook = second.data().GetSettingsText();
    const bool misfitIsolines = second.data().ShowIsolines;
    const int misfitPointSize = second.PointSeries->pointerSize;
    first.data().ShowIsolines = !misfitIsolines;
    first.PointSeries->pointerSize = misfitPointSize + 2;
    first.xAxis->setRangeReversed(false);
    w->SyncPseudoSections(&first);
    EXPECT_EQ(second.data().ShowIsolines, misfitIsolines);
    EXPECT_EQ(second.PointSeries->pointerSize, misfitPointSize);
    EXPECT_FALSE(second.xAxis->rangeReversed());
    EXPECT_EQ(second.data().GetSettingsText(), misfitLook);
}

TEST_F(DataViewsGuiTest, CreatedSurveyShowsOnePaneOfCalculatedData) {
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    w->appState().form.SyntheticData = true;
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("created.w3d"), wennerIpLine())}));
    ASSERT_FALSE(w->appState().project.ObservedPresent);
    EXPECT_FALSE(w->PseudoSection(2)->isVisible()) << "one pane";
    EXPECT_EQ(ChartTitleOf(*w->PseudoSection(1)).toStdString(), "Calculated apparent resistivity");
    EXPECT_EQ(w->StatusPanel(6)->text(), "*");
    auto* data = w->findChild<QMenu*>("Data1");
    QMetaObject::invokeMethod(data, "aboutToShow");
    EXPECT_TRUE(w->findChild<QAction*>("Calculateddata1")->isChecked());
    EXPECT_FALSE(w->findChild<QAction*>("Observed1")->isChecked());
    trigger(*w, "Datamisfit1");
    EXPECT_EQ(w->appState().project.DataSetShown, DataSetCalculated) << "no misfit without observed data";
}

TEST_F(DataViewsGuiTest, LineChosenBeforeAMeshGoesBack) {
    auto w = openedWindow(Example);
    auto* lines = combo(*w, "ComboBox1");
    ASSERT_GT(lines->count(), 1);
    w->appState().mesh.XYGrid.clear();
    lines->setCurrentIndex(1);
    EXPECT_EQ(lines->currentIndex(), 0);
    EXPECT_EQ(w->appState().project.ActiveLineIndex, 0);
}

/// The mouse moved over `widget` to `at`, with no button held, as the window system reports it:
/// one move event, so that a readout one event behind shows.
void hover(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// Guards against a model section one unit switch behind: its bar stayed 0-20 after "mV/V" until
// the mouse crossed it, the next shown plane went back to per cent, and the readout kept the old
// number. After each switch, without moving the mouse, what is on screen must be what a fresh
// drawing gives, the bar must name the unit, and the readout must be the cell's value in it; a
// plane shown again keeps the unit.
TEST_F(DataViewsGuiTest, IpUnitSwitchReachesTheModelSectionItsBarAndReadoutAtOnce) {
    auto w = openedWindow(writeFile(home_.filePath("ipline.w3d"), wennerIpLine()));
    trigger(*w, "SpeedButton7");
    const ModelState& m = w->appState().model;
    ASSERT_EQ(m.CurParam, ParamIp);
    TTModelSection2d& section = w->ModelSection2d();
    ModelSectionData& d = section.data();
    const int i = d.MaxCol / 2, k = d.MaxRow / 2;
    const QPoint at(static_cast<int>(std::lround(section.xAxis->coordToPixel((d.Nodes[i][k].re + d.Nodes[i + 1][k].re) / 2))),
                    static_cast<int>(std::lround(section.yAxis->coordToPixel((d.Nodes[i][k].im + d.Nodes[i][k + 1].im) / 2))));
    hover(section, at);
    const double stored = m.ParamModel[ParamIp][i][m.PlaneRow][k]; // per cent
    const QRect bar(section.axisRect()->rect().right() + 1, 0, section.width() - section.axisRect()->rect().right() - 1,
                    section.height());
    struct Step {
        const char* item;
        double factor;
        const char* unit;
    };
    for (const Step& step : {Step{"mVV1", 10.0, " mV/V"}, Step{"Percent1", 1.0, " %"}, Step{"mVV1", 10.0, " mV/V"}}) {
        SCOPED_TRACE(step.item);
        trigger(*w, step.item);
        QCoreApplication::processEvents();
        const QImage onScreen = section.grab().toImage().copy(bar);
        const QImage fresh = section.renderToImage().copy(bar);
        EXPECT_EQ(onScreen, fresh) << "the bar on screen is the one of the new unit";
        EXPECT_TRUE(QString::fromStdString(d.ColorBarTitle).endsWith(step.unit)) << d.ColorBarTitle;
        EXPECT_EQ(w->StatusPanel(3)->text(), QString::fromStdString("Value:" + FloatToTextDigits(stored * step.factor, 0, 1)));
    }
    // A plane shown again keeps the unit chosen.
    w->ShowModelPlane(m.PlaneDir, m.PlaneRow);
    EXPECT_EQ(d.DisplayFactor, 10.0);
    EXPECT_TRUE(QString::fromStdString(d.ColorBarTitle).endsWith(" mV/V")) << d.ColorBarTitle;
    // The data table names the unit of its chargeabilities.
    trigger(*w, "SpeedButton1");
    ASSERT_TRUE(w->tblfrm()->isVisible());
    EXPECT_EQ(w->tblfrm()->AdvStringGrid1->horizontalHeaderItem(DataTableValueColumn)->text(), QString::fromUtf8("ηa, mV/V"));
}

// Guards against views a unit switch left behind: an open data table kept "ηa, %" and its
// numbers, the section's readout kept the old value when the mouse was elsewhere at the switch, and
// the status bar kept a chargeability misfit in the old unit. The table's numbers are the file's
// own column scaled, the readout the stored cell, the misfit the difference of the readings and
// the calculated values, each in the new unit.
TEST_F(DataViewsGuiTest, IpUnitSwitchReachesAnOpenDataTableTheReadoutAndTheMisfitWithTheMouseElsewhere) {
    auto w = openedWindow(writeFile(home_.filePath("ipline.w3d"), wennerIpLine()));
    trigger(*w, "SpeedButton7");
    AppState& s = w->appState();
    ASSERT_EQ(s.model.CurParam, ParamIp);
    ASSERT_FALSE(s.form.MisfitInPercents) << "the chargeability misfit is in the IP unit by default";
    // Calculated chargeabilities 0.2 % above every reading: an RMS misfit of 0.2 %, 2 mV/V.
    for (source& src : s.survey.Sources)
        for (datrec& d : src.data) d.calcIp = d.obsIp + 0.2;
    w->UpdateMisfit();
    // "RMS <figure> <unit>": the figure.
    const auto misfitShown = [&w](const char* unit) {
        const QString text = w->StatusPanel(6)->text();
        const QStringList parts = text.split(' ');
        bool ok = false;
        const double value = parts.size() == 3 && parts[0] == "RMS" && parts[2] == unit ? parts[1].toDouble(&ok) : 0.0;
        EXPECT_TRUE(ok) << text.toStdString();
        return value;
    };
    ASSERT_NEAR(misfitShown("%"), 0.2, 1e-9);

    trigger(*w, "SpeedButton1");
    Ttblfrm& table = *w->tblfrm();
    ASSERT_TRUE(table.isVisible());
    QTableWidget& grid = *table.AdvStringGrid1;
    ASSERT_EQ(grid.horizontalHeaderItem(DataTableValueColumn)->text(), QString::fromUtf8("ηa, %"));
    std::map<QString, double> percentShown; // by reading number
    for (int r = 0; r < grid.rowCount(); ++r)
        percentShown[grid.item(r, 0)->text()] = grid.item(r, DataTableValueColumn)->text().toDouble();
    ASSERT_GT(percentShown.size(), 3u);

    TTModelSection2d& section = w->ModelSection2d();
    ModelSectionData& d = section.data();
    const int i = d.MaxCol / 2, k = d.MaxRow / 2;
    const QPoint cell(static_cast<int>(std::lround(section.xAxis->coordToPixel((d.Nodes[i][k].re + d.Nodes[i + 1][k].re) / 2))),
                      static_cast<int>(std::lround(section.yAxis->coordToPixel((d.Nodes[i][k].im + d.Nodes[i][k + 1].im) / 2))));
    QTest::mouseMove(&section, cell);
    hover(section, cell);
    const double stored = s.model.ParamModel[ParamIp][static_cast<std::size_t>(i)][static_cast<std::size_t>(s.model.PlaneRow)]
                                                    [static_cast<std::size_t>(k)];
    ASSERT_EQ(w->StatusPanel(3)->text(), QString::fromStdString("Value:" + FloatToTextDigits(stored, 0, 1)));
    // The mouse goes to the table before the switch.
    QTest::mouseMove(grid.viewport(), grid.viewport()->rect().center());
    QCoreApplication::processEvents();
    ASSERT_FALSE(section.underMouse());

    trigger(*w, "mVV1");
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.horizontalHeaderItem(DataTableValueColumn)->text(), QString::fromUtf8("ηa, mV/V"));
    // Every reading's chargeability ten times what the table showed in per cent.
    ASSERT_EQ(grid.rowCount(), static_cast<int>(percentShown.size()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        const QString reading = grid.item(r, 0)->text();
        ASSERT_TRUE(percentShown.count(reading)) << reading.toStdString();
        EXPECT_NEAR(grid.item(r, DataTableValueColumn)->text().toDouble(), 10.0 * percentShown[reading], 0.05)
            << "reading " << reading.toStdString();
    }
    EXPECT_EQ(w->StatusPanel(3)->text(), QString::fromStdString("Value:" + FloatToTextDigits(stored * 10.0, 0, 1)));
    EXPECT_NEAR(misfitShown("mV/V"), 2.0, 1e-9);
}

// Guards against the readout of the previous mouse position: moving from one cell to another must
// show the value of the cell the mouse is now over.
TEST_F(DataViewsGuiTest, SectionReadoutShowsTheCellUnderTheMouse) {
    auto w = openedWindow(Example);
    TTModelSection2d& section = w->ModelSection2d();
    ModelSectionData& d = section.data();
    const int k = d.MaxRow / 2;
    auto centre = [&](int i) {
        return QPoint(static_cast<int>(std::lround(section.xAxis->coordToPixel((d.Nodes[i][k].re + d.Nodes[i + 1][k].re) / 2))),
                      static_cast<int>(std::lround(section.yAxis->coordToPixel((d.Nodes[i][k].im + d.Nodes[i][k + 1].im) / 2))));
    };
    // Two cells of different values, so that a readout one move behind shows.
    const int a = d.MaxCol / 3, b = 2 * d.MaxCol / 3;
    d.Layers[0][a][k] = 11.0;
    d.Layers[0][b][k] = 777.0;
    for (const auto& [cell, value] : {std::pair{a, "Value:11"}, std::pair{b, "Value:777"}, std::pair{a, "Value:11"}}) {
        hover(section, centre(cell));
        EXPECT_EQ(w->StatusPanel(3)->text(), value) << "over cell " << cell;
    }
}

TEST_F(DataViewsGuiTest, IpUnitsNeighbourLevelsAndPlanModes) {
    auto w = openedWindow(writeFile(home_.filePath("ipline.w3d"), wennerIpLine()));
    ASSERT_EQ(w->appState().model.ParamPresent[ParamIp], 1);
    w->SwitchParameterView(ParamIp);
    TPseudoSection2d* charts[] = {w->PseudoSection(1), w->PseudoSection(2), w->PseudoSection(4)};
    ASSERT_GT(charts[0]->data().pointTotal(), 3);
    EXPECT_EQ(ChartTitleOf(*charts[0]), "Observed chargeability");
    const double shown = charts[0]->data().PointList[1].Value;
    EXPECT_NEAR(shown, w->appState().survey.Sources[0].data[0].obsIp, 1e-12) << "stored in per cent";

    QMetaObject::invokeMethod(w->findChild<QMenu*>("Data1"), "aboutToShow");
    EXPECT_FALSE(w->findChild<QAction*>("Resistance1")->isVisible()) << "no resistance of chargeabilities";
    EXPECT_EQ(w->findChild<QAction*>("Apparentresistivity1")->text(), "Chargeability");
    EXPECT_TRUE(w->findChild<QMenu*>("IPunits1")->menuAction()->isVisible());
    EXPECT_TRUE(w->findChild<QAction*>("Percent1")->isChecked());

    trigger(*w, "mVV1");
    for (TPseudoSection2d* c : charts) EXPECT_EQ(c->data().ValueScale, 10.0);
    EXPECT_TRUE(w->findChild<QAction*>("mVV1")->isChecked());
    EXPECT_EQ(w->ModelSection2d().data().DisplayFactor, 10.0);
    EXPECT_EQ(charts[0]->data().PointList[1].Value, shown) << "only the display is scaled";
    EXPECT_NE(charts[0]->GetTipText(charts[0]->PointSeries->coordsToPixels(charts[0]->PointSeries->point(0).x,
                                                                          charts[0]->PointSeries->point(0).y)
                                        .toPoint()),
              QString());
    charts[0]->data().ValueScale = 7.0; // a second "mV/V" must leave it alone
    trigger(*w, "mVV1");
    EXPECT_EQ(charts[0]->data().ValueScale, 7.0);
    trigger(*w, "Percent1");
    for (TPseudoSection2d* c : charts) EXPECT_EQ(c->data().ValueScale, 1.0);
    EXPECT_EQ(w->ModelSection2d().data().DisplayFactor, 1.0);

    // Neighbouring levels of the plan map.
    struct Case {
        const char* answer;
        int levels;
    };
    const int start = w->appState().project.LevelWindow;
    EXPECT_EQ(start, 1);
    for (const Case& c : {Case{"7", start}, Case{"2.6", 3}, Case{"-1", -1}}) {
        prompts_.textAnswer = QString(c.answer);
        w->ComboBox2ContextPopup();
        EXPECT_EQ(prompts_.questions.last(), "Number of neighbour levels");
        EXPECT_EQ(w->appState().project.LevelWindow, c.levels) << c.answer;
    }
    int atLevel = 0;
    for (const source& s : w->appState().survey.Sources)
        for (const datrec& d : s.data) atLevel += d.level == w->appState().project.ActiveLevel;
    EXPECT_LE(charts[2]->data().pointTotal(), atLevel) << "no neighbouring levels";

    // The plan modes.
    ProjectionChart* chart7 = w->PseudoSection3dChart();
    trigger(*w, "Pointmap1");
    EXPECT_EQ(w->appState().project.PlanViewMode, 1);
    EXPECT_TRUE(charts[2]->data().ColorByValue);
    EXPECT_FALSE(charts[2]->data().FillContours);
    EXPECT_FALSE(chart7->isVisible());
    trigger(*w, "N3Dpseudosection1");
    EXPECT_EQ(w->appState().project.PlanViewMode, 2);
    EXPECT_TRUE(chart7->isVisible());
    EXPECT_FALSE(charts[2]->isVisible());
    const std::size_t electrodes = w->appState().survey.Electrodes.size();
    EXPECT_GT(chart7->points().size(), electrodes) << "electrodes, then the data at their pseudo-depths";
    EXPECT_EQ(chart7->points().front().color, QColor(Qt::red)) << "an electrode of the active line";
    const int zoom = chart7->zoom();
    QWheelEvent wheel(QPointF(10, 10), chart7->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart7, &wheel);
    EXPECT_EQ(chart7->zoom(), std::min(100, zoom + 2));
    trigger(*w, "N3DpseudosectionON1");
    EXPECT_EQ(w->appState().project.PlanViewMode, 0);
    EXPECT_TRUE(charts[2]->data().FillContours);
    EXPECT_TRUE(charts[2]->isVisible());
    EXPECT_FALSE(chart7->isVisible());
}

TEST_F(DataViewsGuiTest, GraphPointersAreFilledWhiteInsideAFrameOfTheirCurvesColour) {
    auto w = openedWindow(Example);
    trigger(*w, "Graphicsplot1");
    TPseudoSection2d& chart = *w->PseudoSection(1);
    ASSERT_EQ(chart.data().DisplayMode, 4);
    ASSERT_FALSE(chart.CurveSets[0].empty());
    const QImage image = chart.renderToImage();
    // A pointer well inside the plot, clear of the legend and of every other pointer.
    const QRect inside = chart.axisRect()->rect().adjusted(8, 8, -8, -8);
    const QRect legend = chart.legend->outerRect().adjusted(-8, -8, 8, 8);
    std::vector<std::pair<const ChartPointSeries*, QPoint>> pointers;
    for (const auto& set : chart.CurveSets)
        for (const ChartPointSeries* s : set)
            for (int i = 0; i < s->count(); ++i) {
                const QPointF c = s->coordsToPixels(s->point(i).x, s->point(i).y);
                if (!s->pointHidden(i)) pointers.push_back({s, QPoint(static_cast<int>(std::lround(c.x())), static_cast<int>(std::lround(c.y())))});
            }
    auto alone = [&](QPoint p) {
        return std::count_if(pointers.begin(), pointers.end(), [&](const auto& q) { return (q.second - p).manhattanLength() < 16; }) == 1;
    };
    const auto chosen = std::find_if(pointers.begin(), pointers.end(), [&](const auto& q) {
        return std::count(chart.CurveSets[0].begin(), chart.CurveSets[0].end(), q.first) && inside.contains(q.second) &&
               !legend.contains(q.second) && alone(q.second);
    });
    ASSERT_NE(chosen, pointers.end());
    const ChartPointSeries& curve = *chosen->first;
    const QPoint centre = chosen->second;
    EXPECT_EQ(image.pixelColor(centre), QColor(Qt::white)) << "filled in the set's white, not in the line colour";
    // On the frame, the pixel nearest the curve's own colour.
    const QColor own = curve.pen().color();
    int nearest = 3 * 255;
    for (QPoint d : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)}) {
        const QColor p = image.pixelColor(centre + d);
        nearest = std::min(nearest, std::abs(p.red() - own.red()) + std::abs(p.green() - own.green()) + std::abs(p.blue() - own.blue()));
    }
    EXPECT_LT(nearest, 120) << "framed in the curve's colour " << own.name().toStdString();
    EXPECT_NE(own, QColor(Qt::white));
}

TEST_F(DataViewsGuiTest, CalculatedCurvesAreDrawnWithCrossesObservedWithCircles) {
    // Guards against calculated curves that look like observed ones: both sets were drawn with
    // circles. The centre of an observed pointer is its white fill; a calculated one is a cross,
    // whose centre is in its curve's colour and whose diagonal is not.
    auto w = openedWindow(Example);
    for (source& src : w->appState().survey.Sources)
        for (datrec& d : src.data) {
            d.calcRes = 1.7 * d.obsRes;
            d.calcRoa = 1.7 * d.obsRoa;
        }
    trigger(*w, "Graphicsplot1");
    TPseudoSection2d& chart = *w->PseudoSection(1);
    ASSERT_EQ(chart.data().DisplayMode, 4);
    ASSERT_FALSE(chart.CurveSets[1].empty()) << "the calculated set is drawn";
    const QImage image = chart.renderToImage();
    const QRect inside = chart.axisRect()->rect().adjusted(8, 8, -8, -8);
    const QRect legend = chart.legend->outerRect().adjusted(-8, -8, 8, 8);
    std::vector<std::pair<int, QPoint>> pointers; // set, centre
    for (int set : {0, 1})
        for (const ChartPointSeries* s : chart.CurveSets[set])
            for (int i = 0; i < s->count(); ++i) {
                const QPointF c = s->coordsToPixels(s->point(i).x, s->point(i).y);
                if (!s->pointHidden(i)) pointers.push_back({set, c.toPoint()});
            }
    auto alone = [&](QPoint p) {
        return inside.contains(p) && !legend.contains(p) &&
               std::count_if(pointers.begin(), pointers.end(), [&](const auto& q) { return (q.second - p).manhattanLength() < 16; }) == 1;
    };
    int checked[2] = {0, 0};
    for (int set : {0, 1})
        for (const ChartPointSeries* s : chart.CurveSets[set])
            for (int i = 0; i < s->count() && checked[set] < 3; ++i) {
                const QPoint c = s->coordsToPixels(s->point(i).x, s->point(i).y).toPoint();
                if (s->pointHidden(i) || !alone(c)) continue;
                const QColor own = s->pen().color();
                auto near = [&](QColor p) { return std::abs(p.red() - own.red()) + std::abs(p.green() - own.green()) + std::abs(p.blue() - own.blue()) < 120; };
                if (set == 0) {
                    EXPECT_EQ(image.pixelColor(c), QColor(Qt::white)) << "an observed pointer is a white-filled circle";
                } else {
                    EXPECT_TRUE(near(image.pixelColor(c))) << "a calculated pointer is a cross through its centre";
                    EXPECT_FALSE(near(image.pixelColor(c + QPoint(2, 2)))) << "and has nothing on its diagonal";
                }
                ++checked[set];
            }
    EXPECT_GT(checked[0], 0);
    EXPECT_GT(checked[1], 0);
}

TEST_F(DataViewsGuiTest, ProjectKeepsLineLevelPlanModeAndGraphs) {
    const QString saved = home_.filePath("views.w3d");
    {
        auto w = openedWindow(Example);
        ASSERT_GT(combo(*w, "ComboBox1")->count(), 1);
        ASSERT_GT(combo(*w, "ComboBox2")->count(), 2);
        combo(*w, "ComboBox1")->setCurrentIndex(1);
        combo(*w, "ComboBox2")->setCurrentIndex(2);
        trigger(*w, "Pointmap1");
        trigger(*w, "Graphicsplot1");
        w->PseudoSection3dChart()->setZoomAndPointerSize(64, 6);
        EXPECT_EQ(w->PseudoSection(1)->data().DisplayMode, 4);
        EXPECT_FALSE(w->PseudoSection(1)->CurveSets[0].empty());
        EXPECT_FALSE(w->PseudoSection(2)->isVisible()) << "graphs take one pane";
        // A stored look of the plan's electrode series, as a project of another run may hold it.
        SeriesStyle look;
        look.kind = SeriesKind::point;
        look.typeName = "Point";
        look.className = "TPointSeries";
        look.pointer.hSize = look.pointer.vSize = 7;
        w->appState().project.PointSeries1Style = SeriesStyleText(look);
        w->saveDialog = [&](int&) { return saved; };
        ASSERT_TRUE(w->SpeedButton3Click(1));
    }
    auto w = openedWindow(saved);
    const ProjectSettings& p = w->appState().project;
    EXPECT_EQ(p.ActiveLineIndex, 1);
    EXPECT_EQ(p.ActiveLevel, 2);
    EXPECT_EQ(p.PlanViewMode, 1);
    EXPECT_EQ(p.DataSectionMode, 1);
    EXPECT_EQ(combo(*w, "ComboBox1")->currentIndex(), 1);
    EXPECT_EQ(combo(*w, "ComboBox2")->currentIndex(), 2);
    EXPECT_TRUE(w->PseudoSection(4)->data().ColorByValue);
    EXPECT_EQ(w->PseudoSection3dChart()->zoom(), 64);
    EXPECT_EQ(w->PseudoSection3dChart()->pointerSize(), 6);
    EXPECT_EQ(w->PseudoSection(1)->data().DisplayMode, 4);
    EXPECT_FALSE(w->PseudoSection(1)->CurveSets[0].empty());
    EXPECT_EQ(w->PseudoSection(4)->findChild<ChartPointSeries*>("PointSeries1")->pointerSize, 7);
    for (const source& s : w->appState().survey.Sources)
        for (const datrec& d : s.data)
            if (d.line == 1) {
                EXPECT_EQ(w->appState().survey.Electrodes[static_cast<std::size_t>(d.m)].lineIndex, 1)
                    << "the positions along line 2";
                return;
            }
}

// Two boreholes 0.08 m apart, 12 electrodes each down to 0.24 m, none at the surface: the mesh
// constructor's manual ranges keep their centimetres and put each borehole on a node line, its
// XYZ view shows the 24 electrodes down the holes, and the 3D view marks them at their depths
// inside the model, none as a surface electrode.
TEST_F(DataViewsGuiTest, CrossHoleElectrodesAtDepthInTheMeshAndThe3DView) {
    const QString file = writeFile(home_.filePath("crosshole.w3d"), crossHoleSurvey(0.08, 12, 0.02));
    prompts_.answers = {UserPrompts::Answer::Yes};
    auto w = openedWindow(file);
    ASSERT_EQ(prompts_.questions, QStringList{"Supposedly borehole survey, please confirm"});
    AppState& s = w->appState();
    ASSERT_EQ(s.survey.Electrodes.size(), 24u);

    Tmshfrm& mesh = *w->mshfrm();
    const std::pair<const char*, double> ranges[] = {{"Edit3", -0.01}, {"Edit5", 0.09}};
    for (const auto& [name, value] : ranges)
        EXPECT_NEAR(mesh.findChild<QLineEdit*>(name)->text().toDouble(), value, 1e-9) << name;
    const ararofcomplexM& g = s.mesh.XYGrid;
    for (double x : {0.0, 0.08}) {
        const auto line = std::find_if(g.begin(), g.end(), [x](const arofcomplexM& row) {
            return std::all_of(row.begin(), row.end(), [x](const complex& p) { return std::fabs(p.re - x) < 1e-9; });
        });
        EXPECT_NE(line, g.end()) << "a node line through the borehole at x = " << x;
        EXPECT_TRUE(line != g.begin() && line != g.end() && line + 1 != g.end()) << "cells beyond it";
    }

    // The XYZ view: every electrode at its depth (positive down).
    mesh.findChild<QTabWidget*>()->setCurrentWidget(mesh.xyzView());
    std::multiset<std::pair<long, long>> drawn, wanted;
    for (const ProjectionChart::Point& p : mesh.xyzView()->points())
        drawn.insert({std::lround(p.x * 100), std::lround(p.depth * 100)});
    for (long x : {0L, 8L})
        for (long k = 1; k <= 12; ++k) wanted.insert({x, 2 * k});
    EXPECT_EQ(drawn, wanted);

    // The 3D view: markers below the model's top face and above its bottom, not lifted as surface ones.
    const auto& nodes = s.model.ModelNodes;
    ASSERT_FALSE(nodes.empty());
    const double top = nodes[0][0].front().z, bottom = nodes[0][0].back().z;
    ASSERT_LT(top, bottom) << "z grows downward";
    const auto& markers = s.view3d.ElectrodeMarkers3D;
    ASSERT_EQ(markers.size(), 24u);
    for (const ElectrodeMarker3D& m : markers) {
        const elec& e = s.survey.Electrodes[static_cast<std::size_t>(m.electrodeIndex)];
        EXPECT_EQ(m.atSurface, 0);
        EXPECT_NEAR(m.z - top, -e.depth, 1e-9);
        EXPECT_GT(m.z, top);
        EXPECT_LT(m.z, bottom);
    }
}

// A cross-hole pair as the instrument writes it (boreholes 10 m apart along x) and as a text data
// file (0.08 m apart): each opens as a single line whose section is the XZ plane holding both
// boreholes, from the one to the other, and whose 3D view, cut at that plane, keeps every cell
// between them (it used to open on a YZ plane across the pair, the 3D view cut away up to it).
TEST_F(DataViewsGuiTest, CrossHoleOpensOnThePlaneThroughBothBoreholes) {
    const struct {
        const char* name;
        QString file;
        double gap;
    } cases[] = {
        {"Syscal export", QString(QV_SOURCE_DIR) + "/tests/import/fixtures/syscal_crosshole.csv", 10.0},
        {"text data", writeFile(home_.filePath("crosshole.w3d"), crossHoleSurvey(0.08, 12, 0.02)), 0.08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.answers = {UserPrompts::Answer::Yes};
        auto w = makeWindow();
        w->resize(1400, 1000);
        w->show();
        ASSERT_TRUE(waitForExposed(w.get()));
        w->openDialog = [&](int& filterIndex) {
            filterIndex = c.file.endsWith(".csv") ? openfilter::Syscal : openfilter::Quarvelin;
            return QStringList{c.file};
        };
        trigger(*w, "SpeedButton2");
        EXPECT_EQ(prompts_.questions, QStringList{"Supposedly borehole survey, please confirm"});
        prompts_.questions.clear();
        const AppState& s = w->appState();
        ASSERT_TRUE(s.project.TwoDMode);

        // The section: the XZ plane of the cells at y = 0, spanning both boreholes.
        TTModelSection2d& section = w->ModelSection2d();
        EXPECT_EQ(section.titleText().rfind("XZ plane", 0), 0u) << section.titleText();
        const auto& nodes = s.model.ModelNodes;
        const auto row = static_cast<std::size_t>(s.model.PlaneRow);
        ASSERT_LT(row + 1, nodes[0].size());
        EXPECT_LE(nodes[0][row][0].y, 1e-9);
        EXPECT_GE(nodes[0][row + 1][0].y, -1e-9);
        const SectionExtent extent = section.plotExtent();
        EXPECT_LT(extent.hMin, 0.0);
        EXPECT_GT(extent.hMax, c.gap);

        // The 3D view shows every cell from the first node line on along x, and from the plane of
        // the boreholes on along y.
        const CellCounts cells{static_cast<int>(nodes.size()) - 1, static_cast<int>(nodes[0].size()) - 1,
                               static_cast<int>(nodes[0][0].size()) - 1};
        const std::array<int, 3> cut = CutNodes(s.view3d, cells);
        EXPECT_EQ(cut[0], 0);
        EXPECT_EQ(cut[1], s.model.PlaneRow);
        w->MarkProjectSaved();
    }
}

// A cross-hole survey opens with "3D pseudosection" checked in the Data menu, and its plan pane
// showed an empty contour map instead: the open chose the mode without showing its chart. The pane
// shows what the menu checks, its readings at the mean depth of their electrodes; the contour map
// chosen from the menu says why it has nothing to draw; "3D pseudosection" brings the readings back.
TEST_F(DataViewsGuiTest, CrossHolePlanShowsTheModeTheDataMenuChecks) {
    const QByteArray text = crossHoleSurvey(5.0, 12, 1.0);
    const QString file = writeFile(home_.filePath("crosshole.w3d"), text);
    // Depths of the readings from the file's own rows: the mean depth of the four electrodes, in
    // millimetres.
    std::multiset<long> depths;
    for (const QByteArray& row : text.split('\n').mid(1)) {
        const QList<QByteArray> v = row.simplified().split(' ');
        if (v.size() < 13) continue;
        depths.insert(std::lround(-(v[2].toDouble() + v[5].toDouble() + v[8].toDouble() + v[11].toDouble()) / 4 * 1e3));
    }
    prompts_.answers = {UserPrompts::Answer::Yes};
    auto w = openedWindow(file);
    ASSERT_EQ(prompts_.questions, QStringList{"Supposedly borehole survey, please confirm"});
    ProjectionChart* chart7 = w->PseudoSection3dChart();
    TPseudoSection2d* plan = w->PseudoSection(4);

    // Options > Data as a user opens it; notes its plan checks and clicks `choose` in it.
    const auto dataMenu = [&](const char* choose) {
        QMenuBar* bar = w->menuBar();
        QMenu* options = menu(*w, "Options1");
        QMenu* data = menu(*w, "Data1");
        const QPoint title = bar->actionGeometry(options->menuAction()).center();
        QTest::mouseMove(bar, title);
        QTest::mouseClick(bar, Qt::LeftButton, {}, title);
        EXPECT_TRUE(waitForExposed(options));
        // Down to "Data" and into it with the keys (a menu takes the mouse's rest on a submenu's item
        // only after several moves).
        for (int k = 0; k < options->actions().size() && options->activeAction() != data->menuAction(); ++k)
            QTest::keyClick(options, Qt::Key_Down);
        QTest::keyClick(options, Qt::Key_Right);
        EXPECT_TRUE(QTest::qWaitFor([&] { return data->isVisible(); }, kHangLimitMs));
        EXPECT_TRUE(waitForExposed(data));
        QStringList checked;
        for (const char* name : {"N3DpseudosectionON1", "Pointmap1", "N3Dpseudosection1"})
            if (item(*w, name)->isChecked()) checked << item(*w, name)->text();
        QAction* chosen = item(*w, choose);
        const QPoint at = data->actionGeometry(chosen).center();
        QTest::mouseMove(data, at);
        QTest::mouseClick(data, Qt::LeftButton, {}, at);
        EXPECT_TRUE(settlePostedEvents());
        return checked;
    };
    const auto drawnDepths = [&] {
        std::multiset<long> drawn;
        // The electrodes come first when the 3D pseudo-section shows them.
        const std::size_t electrodes =
            w->appState().project.View3D.switches142[2] ? w->appState().survey.Electrodes.size() : 0;
        const std::vector<ProjectionChart::Point>& points = chart7->points();
        for (std::size_t k = std::min(electrodes, points.size()); k < points.size(); ++k)
            drawn.insert(std::lround(points[k].depth * 1e3));
        return drawn;
    };
    EXPECT_TRUE(chart7->isVisible());
    EXPECT_FALSE(plan->isVisible());
    EXPECT_EQ(drawnDepths(), depths);

    EXPECT_EQ(dataMenu("N3DpseudosectionON1"), QStringList{"3D pseudosection"});
    EXPECT_TRUE(plan->isVisible());
    EXPECT_FALSE(chart7->isVisible());
    EXPECT_EQ(plan->data().pointTotal(), 0);
    EXPECT_TRUE(ChartTitleOf(*plan).endsWith("A borehole survey has no plan map: see Data > 3D pseudosection"))
        << ChartTitleOf(*plan).toStdString();

    EXPECT_EQ(dataMenu("N3Dpseudosection1"), QStringList{"Contour map"});
    EXPECT_TRUE(chart7->isVisible());
    EXPECT_EQ(drawnDepths(), depths);
    w->MarkProjectSaved();
}

// A line along y over a slope, as a user opens it: its pseudo-sections and the section under them
// read the same way, distances and y growing to the right from the line's smaller y (the line ran
// from its larger y while the section's axis ran backwards, so one read 0 -> 80 over the other's
// 84 -> 0); and the section and the 3D view label the same ground with the same elevations (the
// 3D view read -98 where the section read 98).
TEST_F(DataViewsGuiTest, ALineAlongYReadsOneWayAndItsGroundHasOneElevationInEveryView) {
    // 17 electrodes 5 m apart along y at x = 0, the ground rising from 50 m to 98 m; dipole-dipole.
    const auto elevation = [](int k) { return 50.0 + 3.0 * k; };
    std::string text = "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\n";
    const auto at = [&](int k) { return "0 " + std::to_string(5 * k) + " " + FloatToTextDigits(elevation(k), 1, 0) + " "; };
    for (int a = 0; a + 3 < 17; ++a)
        for (int n = 1; n <= 3 && a + n + 2 < 17; ++n) text += at(a + 1) + at(a) + at(a + n + 1) + at(a + n + 2) + "100\n";
    auto w = openedWindow(writeFile(home_.filePath("line along y.w3d"), QByteArray::fromStdString(text)));
    const AppState& s = w->appState();
    ASSERT_EQ(s.model.PlaneDir, 1) << "the section under a line along y is a YZ plane";

    // Distances along the line are the electrodes' y: the line starts at its smallest y.
    for (const elec& e : s.survey.Electrodes) {
        ASSERT_EQ(e.linePositions.size(), 1u);
        EXPECT_NEAR(e.linePositions[0], e.y, 1e-9);
    }
    // Both panes and the section: the start of the line left of its end, labels rising to the right.
    TTModelSection2d& section = w->ModelSection2d();
    struct Pane {
        const char* name;
        QCustomPlot* chart;
    } panes[] = {{"observed pane", w->PseudoSection(1)}, {"second pane", w->PseudoSection(2)}, {"section", &section}};
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.name);
        pane.chart->replot();
        QCPAxis* x = pane.chart->xAxis;
        EXPECT_LT(x->coordToPixel(0.0), x->coordToPixel(80.0));
        const QVector<double> ticks = x->tickVector();
        const QVector<QString> labels = x->tickVectorLabels();
        ASSERT_GE(labels.size(), 2);
        for (qsizetype k = 0; k + 1 < ticks.size(); ++k)
            EXPECT_LT(x->coordToPixel(ticks[k]), x->coordToPixel(ticks[k + 1])) << labels[k].toStdString();
    }

    // Elevations: the section's left axis and the 3D view's Z axis label the ground the file gives
    // (50 m to 98 m) with the same sign: the top label lies at the ground's top, none above 100 m.
    const auto values = [](const QStringList& labels) {
        std::vector<double> v;
        for (const QString& l : labels) v.push_back(l.toDouble());
        return v;
    };
    QCPAxis* z = section.yAxis;
    const QVector<QString> sectionLabels = z->tickVectorLabels();
    Chart3D& view = w->View3DChart();
    ASSERT_TRUE(view.isVisible());
    const int frames = view.paintCount();
    view.Repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.paintCount() > frames; }, kHangLimitMs));
    const struct {
        const char* name;
        std::vector<double> labels;
    } axes[] = {{"section", values(QStringList(sectionLabels.begin(), sectionLabels.end()))},
                {"3D view", values(view.drawnLabels(1))}};
    for (const auto& a : axes) {
        SCOPED_TRACE(a.name);
        ASSERT_GE(a.labels.size(), 2u);
        const double top = *std::max_element(a.labels.begin(), a.labels.end());
        EXPECT_GE(top, elevation(16) - 10.0);
        EXPECT_LE(top, 100.0);
    }
    w->MarkProjectSaved();
}

// A project kept with its line along y running from the larger y (as lines were proposed before,
// or as a user draws one): the section under it reads the line's way, so that the ground at the
// line's start stands at the same end of the pseudo-sections and of the section.
TEST_F(DataViewsGuiTest, TheSectionUnderALineRunningBackwardsReadsTheLinesWay) {
    auto w = openedWindow(writeFile(home_.filePath("line along y.w3d"), gridSurveyText(1, 17, 5.0)));
    // The line turned: from y = 80 to y = 0, each distance measured from y = 80.
    SurveyState& survey = w->appState().survey;
    ASSERT_EQ(survey.SurveyLines3D.size(), 1u);
    tlines3d& line = survey.SurveyLines3D[0];
    std::reverse(line.nodes.begin(), line.nodes.end());
    for (double& d : line.distances) d = 80.0 - d;
    for (elec& e : survey.Electrodes)
        for (double& d : e.linePositions) d = 80.0 - d;
    const std::vector<std::uint8_t> bytes = bytesOf(*w);
    w->MarkProjectSaved();
    const QString project = writeFile(home_.filePath("older.w3d"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                                               static_cast<qsizetype>(bytes.size())));
    auto older = openedWindow(project);
    ASSERT_EQ(older->appState().model.PlaneDir, 1);
    // Where the line's start (y = 80) stands across each chart, from its left (0) to its right (1).
    const auto across = [](QCustomPlot* chart, double at) {
        chart->replot();
        const QCPRange r = chart->xAxis->range();
        const double left = chart->xAxis->coordToPixel(chart->xAxis->rangeReversed() ? r.upper : r.lower);
        const double right = chart->xAxis->coordToPixel(chart->xAxis->rangeReversed() ? r.lower : r.upper);
        return (chart->xAxis->coordToPixel(at) - left) / (right - left);
    };
    EXPECT_LT(across(older->PseudoSection(1), 0.0), 0.5) << "the pseudo-section starts at the left";
    EXPECT_LT(across(&older->ModelSection2d(), 80.0), 0.5) << "y = 80 on the section's left";
    older->MarkProjectSaved();
}

} // namespace
} // namespace qv::test
