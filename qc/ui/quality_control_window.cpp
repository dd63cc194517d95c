/*
 * Runs a dialog in which survey measurements are inspected, selected, smoothed, weighted and
 * dragged to new values. Open loads the survey into table_, and DrawGraphs turns that table into
 * paired observed and calculated curves, then refreshes the points over the two pseudo-sections.
 * Every plotted measurement carries its work table row as a tag, so a mouse hit on a chart leads
 * back to the row, the table is changed there, and the display is refreshed from it. The survey
 * itself is written only by FinishEditing, so closing the dialog by other means leaves the edits
 * in table_. Open has to come first, because it sets the survey pointer, the table and the undo
 * history that the handlers rely on.
 */
#include "qc/ui/quality_control_window.h"

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_cursor_tool.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/multigraph_setup_dialog.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/qt_color.h"
#include "charts/ui/tagged_text.h"
#include "core/number_text.h"
#include "qc/qc_curves.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Indexed in step with ClassBoxNames, ClassBoxes and table_.ClassPresent. A new array class needs
// an entry at the same index in each of them, or a check box would filter a different class from
// the one it names.
const char* const ClassNames[9] = {"AMN", "MNA", "ABMN", "MNAB", "Symmetrical", "Gradient", "AM", "MA", "NON-standard"};
const char* const ClassBoxNames[9] = {"CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7", "CheckBox8",
                                      "CheckBox12", "CheckBox24", "CheckBox25", "CheckBox10"};

// Texts of one graph type button. The position in GraphButtonTexts is the code stored in
// table_.GraphType, and the object names do not follow it: code 2 is RadioButton4 and code 3 is
// RadioButton3. Reordering the entries would therefore change what each button plots.
struct GraphButton {
    const char* name;
    const char* caption;
    const char* hint;
};
// By graph type code.
const GraphButton GraphButtonTexts[7] = {
    {"RadioButton1", "Iso-PSZ", "Iso-levels. Plots separated graph for every data level(G-coefficient)."},
    {"RadioButton2", "Iso-AB", "Iso-sources. Plots separated graphs for every source positions."},
    {"RadioButton4", "Iso-MN",
     "Iso-receivers. Plots separated graphs for every receiver positions. \r\nBest way for inspecting  PD array."},
    {"RadioButton3", "Iso-AB centered",
     "Iso-sources. Plots separated graphs for every source positions. Center of source is zero."},
    {"RadioButton5", "Iso-MN centered",
     "Iso-receivers. Plots separated graphs for every receiver positions. \r\nCenter of receiver is zero. Best way for "
     "inspecting  PD array."},
    {"RadioButton6", "R-G plot", "Plots data in resistance(V/I)-geometric coefficient(G) axes."},
    {"RadioButton7", "Misfit", "Plots data in calculated vs measured axes."},
};

/// The chart kit's font-tag markup shown as a plain label (Symbol letters turned Greek).
QString plainLabel(const std::string& tagged) {
    QString out;
    for (const TaggedRun& run : ParseTaggedText(QString::fromStdString(tagged), QFont())) out += run.text;
    return out;
}

// Finds the title by object name, so only the first call on a chart inserts a layout row above the
// plot area; later calls just change the text. It does not replot, which is left to the caller.
void setTitle(QCustomPlot& chart, const QString& text) {
    auto* title = chart.findChild<QCPTextElement*>(QStringLiteral("qcTitle"));
    if (!title) {
        chart.plotLayout()->insertRow(0);
        title = new QCPTextElement(&chart, text, QFont(QStringLiteral("DejaVu Sans"), 9, QFont::Bold));
        title->setObjectName(QStringLiteral("qcTitle"));
        chart.plotLayout()->addElement(0, 0, title);
    }
    title->setText(text);
}

// Key of the value list that holds the work table row of each point. The list runs parallel to the
// points of the series, so both must be filled together and in the same order.
const QString TagList = QStringLiteral("Tag");

// Maps a point index to its work table row. Gives -1 when the series has no tag list or the index
// is outside it, so callers can pass the -1 of a missed hit. Rows are stored as doubles because
// value lists hold doubles, and the cast restores the integer.
int tagOf(const ChartPointSeries* series, int i) {
    const auto it = series->valueLists.constFind(TagList);
    return it != series->valueLists.cend() && i >= 0 && i < it->size() ? static_cast<int>((*it)[i]) : -1;
}

// The object name is set as well as the text, so a button can be looked up with findChild. The
// tool bar becomes the parent and so deletes the button.
QToolButton* toolButton(QToolBar* bar, const char* name, const QString& text, const QString& hint, bool checkable) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    bar->addWidget(b);
    return b;
}

} // namespace

Tqcform::Tqcform(QWidget* parent) : QDialog(parent) {
    setObjectName("Tqcform");
    setWindowTitle("QC module");
    resize(1100, 750);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The tool bar is created as a child of the dialog and fetched back by its object name on the
    // next line, so that name must stay the same in both places.
    buildToolbar();
    layout->addWidget(findChild<QToolBar*>("ToolBar1"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1, 1);
    buildGraphsTab();
    buildSettingsTab();
    buildPseudoTab();
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName("StatusBar1");
    layout->addWidget(StatusBar1);

    ObservedSet.InitDefaults();
    CalculatedSet.InitDefaults();
    // The message, the weight prompt and the menu display go through replaceable function objects
    // instead of direct calls, so the handlers do not depend on a modal box being shown.
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    askWeight = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, "Set weights", "0..1", QLineEdit::Normal, "1", &ok);
        // Cancel gives nullopt, which keeps it apart from an empty text confirmed with OK. The
        // caller stops silently on the first and checks the second as a weight.
        if (!ok) return std::nullopt;
        return text;
    };
    popupMenu = [](QMenu* menu, const QPoint& pos) { menu->popup(pos); };

    // Connected after the three tabs are added, because adding the first tab already emits
    // currentChanged. Returning to the graphs tab redraws it, which is how choices made on the
    // settings tab take effect.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = PageControl1->widget(index);
        if (page == TabSheet1) DrawGraphs();
        if (page != TabSheet3) return;
        // Open resets both sections to a PointCount of 1, so a total below 2 on both sides means
        // that no contour data has been added yet and a full rebuild is needed. Otherwise a replot
        // is enough.
        if (PseudoSection2d1->data().pointTotal() < 2 && PseudoSection2d2->data().pointTotal() < 2) {
            DrawPseudoSections(true);
        } else {
            // Hidden sections are not drawn when their points change (see DrawPseudoSections).
            PseudoSection2d1->replot();
            PseudoSection2d2->replot();
        }
    });
}

Tqcform::~Tqcform() = default;

void Tqcform::buildToolbar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    SpeedButton13 = toolButton(bar, "SpeedButton13", "Setup", "Graphics settings", false);
    SpeedButton19 = toolButton(bar, "SpeedButton19", "Routines", "Operations and routines", false);
    SpeedButton20 = toolButton(bar, "SpeedButton20", "Undo", "Undo last changing", false);
    SpeedButton4 = toolButton(bar, "SpeedButton4", "Fix axes", "Fix axes ranges", true);
    SpeedButton5 = toolButton(bar, "SpeedButton5", "Show selected", "Show or hide selected points", true);
    SpeedButton14 = toolButton(bar, "SpeedButton14", "Calculated", "Draw calculated data. If inspection goes after inversion.", true);
    bar->addSeparator();
    SpeedButton7 = toolButton(bar, "SpeedButton7", "Select", "Selection mode\r\nselect points", true);
    SpeedButton11 = toolButton(bar, "SpeedButton11", "Arrow", "Select points by standart-cursor\r\nRigth click for selecting", true);
    SpeedButton9 = toolButton(bar, "SpeedButton9", "Circle",
                              "Select points in circle-cursor\r\nUse mouse wheel to change size\r\nRigth click for selecting\r\n", true);
    SpeedButton10 = toolButton(bar, "SpeedButton10", "Square",
                               "Select points in rectangle-cursor\r\nUse mouse wheel to change size\r\nRigth click for selecting", true);
    SpeedButton15 = toolButton(bar, "SpeedButton15", "Edit", "Edit mode by mouse", true);
    SpeedButton16 = toolButton(bar, "SpeedButton16", "Smooth", "Smooth data. It is not recommended.", false);
    SpeedButton18 = toolButton(bar, "SpeedButton18", "Redraw", "Redraw pseudosection", false);
    bar->addSeparator();
    SpeedButton17 = toolButton(bar, "SpeedButton17", "Appl&&exit", "Turnoff selected points and goto inversion mode", false);
    SpeedButton12 = toolButton(bar, "SpeedButton12", "Del&&exit",
                               "Remove selected points and goto inversion mode. Right click for extra options.", false);
    // The starting states are set before the signals are connected, so checking SpeedButton5 here
    // does not run DrawGraphs while the charts do not exist yet.
    SpeedButton5->setChecked(true);
    SpeedButton7->setChecked(true);
    auto* cursors = new QButtonGroup(this);
    // Only the three cursor shapes exclude each other. Select and Edit are left out of the group
    // and can be switched on together with any shape.
    cursors->setExclusive(true);
    for (QToolButton* b : {SpeedButton11, SpeedButton9, SpeedButton10}) cursors->addButton(b);
    SpeedButton11->setChecked(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->setToolTipsVisible(true);
    auto item = [](QMenu* menu, const char* name, const QString& caption, const QString& hint) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        return a;
    };
    Selectvisible1 = item(PopupMenu1, "Selectvisible1", "Select visible", "Select all visible points");
    Selectinvisible1 = item(PopupMenu1, "Selectinvisible1", "Select invisible", "Select all hidden points");
    Deselectall1 = item(PopupMenu1, "Deselectall1", "Deselect all", "Deselect all points");
    Smoothselected1 = item(PopupMenu1, "Smoothselected1", "Smooth selected", "Smooth all selected point. Don't recommended.");
    Setweightsselected1 = item(PopupMenu1, "Setweightsselected1", "Set weights selected", "Set selected points weight.");
    Correctsigns1 = item(PopupMenu1, "Correctsigns1", "Correct signs by calc",
                         "Some points can have wrong signs. It's typical for cross-borehole survey. Signs can be corrected by "
                         "calculated data.");
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    PopupMenu2->setToolTipsVisible(true);
    RemoveRhoEta1 = item(PopupMenu2, "RemoveRhoEta1", "Remove Rho&&Eta",
                         "If resistivity point  selected, corresponded IP point will be also removed .");
    RemoveAllIpChannels1 = item(PopupMenu2, "RemoveAllIpChannels1", "Remove all IP chan ",
                                "All  IP channels will be also removed for selected point.");
    // These two entries do nothing when clicked except change their check mark. FinishEditing
    // reads them when the selected points are removed.
    RemoveRhoEta1->setCheckable(true);
    RemoveAllIpChannels1->setCheckable(true);

    connect(SpeedButton13, &QToolButton::clicked, this, [this] {
        if (ShowMultigraphSetup(ObservedSet, this)) {
            // Dropping every curve makes the count differ from what DrawGraphs needs, which forces
            // new curves with the colours just chosen. Without it, curves are reused whenever
            // their number is unchanged and would keep the old pens.
            rebuildCurveSets(0);
            DrawGraphs();
        }
    });
    connect(SpeedButton19, &QToolButton::clicked, this, [this] { popupMenu(PopupMenu1, QCursor::pos()); });
    // Fixing the axes only stops later DrawGraphs calls from rescaling. Switching it off does not
    // rescale at once; that happens with the next full redraw.
    connect(SpeedButton4, &QToolButton::toggled, this, [this](bool on) {
        axesFixed_ = on;
        Chart1->replot();
    });
    connect(SpeedButton5, &QToolButton::toggled, this, [this] { DrawGraphs(); });
    connect(SpeedButton14, &QToolButton::toggled, this, [this](bool on) {
        table_.DrawCalculated = on;
        DrawGraphs();
    });
    // The arrow passes the current shape along unchanged, so that holding Alt can bring back the
    // circle or square used last.
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { setCursorTools(false, cursorCircle_); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { setCursorTools(true, true); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { setCursorTools(true, false); });
    connect(SpeedButton16, &QToolButton::clicked, this, [this] {
        if (!table_.NumberMode) smooth(false);
    });
    connect(SpeedButton18, &QToolButton::clicked, this, [this] { DrawPseudoSections(true); });
    connect(SpeedButton17, &QToolButton::clicked, this, [this] {
        // The changes must reach the survey before accept ends the dialog, since the caller may
        // read the survey as soon as the dialog returns.
        FinishEditing(false);
        accept();
    });
    // Both take their buttons at the press: the right one has its own meaning.
    SpeedButton12->installEventFilter(this);
    SpeedButton20->installEventFilter(this);

    connect(Selectvisible1, &QAction::triggered, this, [this] { selectCurveRows(true); });
    connect(Selectinvisible1, &QAction::triggered, this, [this] { selectCurveRows(false); });
    connect(Deselectall1, &QAction::triggered, this, [this] {
        DeselectAll(table_);
        DrawGraphs();
    });
    connect(Smoothselected1, &QAction::triggered, this, [this] { smooth(true); });
    connect(Setweightsselected1, &QAction::triggered, this, [this] {
        const std::optional<QString> text = askWeight();
        if (!text) return;
        // A rejected text leaves through the message without an undo entry or a redraw, so only
        // accepted weights create an undo step.
        if (!SetWeightsSelected(table_, text->toStdString())) {
            showMessage("The weight must be a number from 0 to 1.");
            return;
        }
        // The table is pushed after the change, not before it. Together with the state given to
        // Reset in Open, the history is a row of finished states that step moves through.
        undo_.Push(table_.WorkTable);
        DrawGraphs();
    });
    connect(Correctsigns1, &QAction::triggered, this, [this] {
        CorrectSignsByCalculated(table_);
        DrawGraphs();
    });
}

void Tqcform::buildGraphsTab() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, "Data graphics ");
    auto* row = new QHBoxLayout(TabSheet1);
    row->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QCustomPlot(TabSheet1);
    Chart1->setObjectName("Chart1");
    // Without mouse tracking, move events would arrive only while a button is held, and the
    // coordinates, value tips and cursor shape would not follow a free mouse.
    Chart1->setMouseTracking(true);
    Chart1->legend->setVisible(true);
    Chart1->legend->setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    Chart1->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    row->addWidget(Chart1, 1);
    ChartTool1 = new QScrollBar(Qt::Vertical, TabSheet1);
    ChartTool1->setObjectName("ChartTool1");
    // The range stays empty until DrawGraphs knows the number of curves. The bar then shows the
    // index of the curve picked last or moved to with the wheel.
    ChartTool1->setRange(0, 0);
    row->addWidget(ChartTool1);

    // Holds the electrode markers of the clicked point. It is kept out of the legend, as are the
    // other helper series, because shiftLegend treats legend entries as the curves it may show or
    // hide.
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->removeFromLegend();
    Series1->pointer = ChartPointSeries::Pointer::Triangle;
    Series1->pointerSize = 5;
    Series1->filled = true;
    // The dashed diagonal of the misfit graph, where calculated equals measured. DrawGraphs shows
    // it only for that graph type and sets its two end points.
    Series6 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series6->removeFromLegend();
    Series6->pointer = ChartPointSeries::Pointer::None;
    Series6->drawLine = true;
    Series6->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    Series6->setVisible(false);
    ChartTool2 = new ChartCursorTool(Chart1);
    // Mouse and wheel events of the chart are taken over in eventFilter, so the plot widget's own
    // handling of them does not run.
    Chart1->installEventFilter(this);
}

void Tqcform::buildSettingsTab() {
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    PageControl1->addTab(TabSheet2, "Settings");
    auto* layout = new QHBoxLayout(TabSheet2);
    auto* classes = new QGroupBox("Electrodes array", TabSheet2);
    classes->setObjectName("GroupBox1");
    classes->setToolTip("Arrays presented in dataset. Check OFF subarrays to hide them. ");
    auto* classLayout = new QVBoxLayout(classes);
    // The boxes have no click handler. Their state is read by readClassBoxes at the next draw,
    // normally when the user goes back to the graphs tab.
    for (std::size_t i = 0; i < ClassBoxes.size(); ++i) {
        ClassBoxes[i] = new QCheckBox(ClassNames[i], classes);
        ClassBoxes[i]->setObjectName(ClassBoxNames[i]);
        classLayout->addWidget(ClassBoxes[i]);
    }
    layout->addWidget(classes, 0, Qt::AlignTop);
    auto* graphs = new QGroupBox("Graphics type", TabSheet2);
    graphs->setObjectName("GroupBox2");
    auto* graphLayout = new QVBoxLayout(graphs);
    for (int code = 0; code < 7; ++code) {
        auto* b = new QRadioButton(GraphButtonTexts[code].caption, graphs);
        b->setObjectName(GraphButtonTexts[code].name);
        b->setToolTip(GraphButtonTexts[code].hint);
        GraphButtons[static_cast<std::size_t>(code)] = b;
        graphLayout->addWidget(b);
        // Uses clicked instead of toggled, so that checking a button from setControlsFromTable
        // does not write back into the table. The handler only stores the code; drawing waits for
        // the change of tab.
        connect(b, &QRadioButton::clicked, this, [this, code] { table_.GraphType = code; });
    }
    layout->addWidget(graphs, 0, Qt::AlignTop);
    auto* data = new QVBoxLayout;
    ComboBox9 = new QComboBox(TabSheet2);
    ComboBox9->setObjectName("ComboBox9");
    ComboBox9->setToolTip("Type of data to plot.");
    ComboBox9->addItems({"V/MN/AB/I", "V/I", "app.resistivity", "app.polarizability"});
    data->addWidget(ComboBox9);
    CheckBox1 = new QCheckBox("Shifted", TabSheet2);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setToolTip("Shift graphs to average level.");
    data->addWidget(CheckBox1);
    data->addStretch(1);
    layout->addLayout(data);
    layout->addStretch(1);
    connect(ComboBox9, &QComboBox::activated, this, [this](int index) {
        // Polarizability cannot be chosen when the data has no IP values: the box jumps back to
        // the first entry, and that index is stored. The signal used is activated, which comes
        // only from the user, so setting the index here does not call the handler again.
        if (index == qcdata::Chargeability && !table_.IpPresent) {
            ComboBox9->setCurrentIndex(0);
            index = 0;
        }
        table_.DataType = index;
    });
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { table_.Shifted = on; });
}

void Tqcform::buildPseudoTab() {
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName("TabSheet3");
    PageControl1->addTab(TabSheet3, "Pseudo");
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(0, 0, 0, 0);
    abcBiSplit1 = new QSplitter(Qt::Horizontal, TabSheet3);
    abcBiSplit1->setObjectName("abcBiSplit1");
    layout->addWidget(abcBiSplit1);
    // Builds one section and fills the series and cursor tool members through the reference
    // parameters, so both sides get the same setup. The points show measurements and the marks
    // show the electrodes of the picked one.
    auto make = [this](const char* name, ChartPointSeries*& points, ChartPointSeries*& marks, ChartCursorTool*& tool) {
        auto* chart = new TPseudoSection2d(abcBiSplit1);
        chart->setObjectName(name);
        chart->xAxis->setLabel("X,m");
        chart->yAxis->setLabel("sp,m");
        abcBiSplit1->addWidget(chart);
        points = new ChartPointSeries(chart->xAxis, chart->yAxis);
        points->removeFromLegend();
        points->pointer = ChartPointSeries::Pointer::Circle;
        marks = new ChartPointSeries(chart->xAxis, chart->yAxis);
        marks->removeFromLegend();
        marks->pointer = ChartPointSeries::Pointer::DownTriangle;
        marks->pointerSize = 5;
        marks->filled = true;
        tool = new ChartCursorTool(chart);
        chart->installEventFilter(this);
        return chart;
    };
    PseudoSection2d1 = make("PseudoSection2d1", Series2, Series4, ChartTool4);
    PseudoSection2d2 = make("PseudoSection2d2", Series3, Series5, ChartTool5);
    // Equal sizes are taken as proportions and stretched to the real width, so both sections start
    // with half of the splitter each.
    abcBiSplit1->setSizes({1, 1});
    for (int s = 0; s < 2; ++s) {
        ChartPointSeries* series = s == 0 ? Series2 : Series3;
        // Called while points are painted, so it reads the selection and the last pick as they are
        // at that moment. The row from the tag indexes WorkTable directly, which means the series
        // must be refilled whenever rows change place.
        series->pointerStyle = [this, series, s](int i, ChartPointSeries::PointerStyle& style) {
            const int row = tagOf(series, i);
            if (row < 0) return;
            style.frame = i == lastPicked_[static_cast<std::size_t>(s)] ? QColor(Qt::red) : QColor(Qt::black);
            // A selected point grows by 2 from the default size. Any other point is sized from its
            // own MN value against the smallest spacing, so the receiver length can be read off
            // the section.
            if (RowSelected(table_, row))
                style.size += 2;
            else
                style.size = QcPseudoPointSize(table_.WorkTable[static_cast<std::size_t>(row)][qccol::MN], table_.QcMinSpacing);
        };
    }
}

// Starts a session on a survey. Only the address of the survey is kept, so it must outlive the
// session up to FinishEditing. Edits left over from an earlier session are dropped, because the
// table is loaded again and the undo history restarts from it.
void Tqcform::Open(SurveyState& survey, const QcOpenOptions& options) {
    survey_ = &survey;
    options_ = options;
    editing_ = solo_ = false;
    lastPicked_ = {-1, -1};
    const bool numberMode = QcNumberMode(survey, options.activeLineIndex, options.boreholeSurvey);
    table_.LoadData(survey, options.activeLineIndex, numberMode, options.ipPresent);
    // Both sections are rebuilt in full when the tab is first shown.
    for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2}) {
        chart->data().PointCount = 1;
        chart->data().PointKeys.clear();
    }
    CheckBox1->setEnabled(!numberMode);
    findChild<QGroupBox*>("GroupBox2")->setEnabled(true);
    // Number mode has no sections. The tab is hidden here, and DrawPseudoSections returns early in
    // that mode, so its data is left untouched.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), !numberMode);
    PageControl1->setCurrentWidget(TabSheet1);
    setControlsFromTable();
    undo_.Reset(table_.WorkTable);
    DrawGraphs();
}

// Brings the settings controls in line with the loaded table. Classes that are absent from the
// data are both unchecked and disabled, so the user cannot switch on something that has no points.
void Tqcform::setControlsFromTable() {
    for (std::size_t i = 0; i < ClassBoxes.size(); ++i) {
        ClassBoxes[i]->setChecked(table_.ClassPresent[i]);
        ClassBoxes[i]->setEnabled(table_.ClassPresent[i]);
    }
    const auto& a = table_.GraphAvailable;
    GraphButtons[qcgraph::IsoPsz]->setEnabled(a[qcgraph::IsoPsz]);
    GraphButtons[qcgraph::IsoAB]->setEnabled(a[qcgraph::IsoAB]);
    // Each centred graph needs the same grouping as its plain form, so it takes over that form's
    // availability. The misfit graph has no such condition.
    GraphButtons[qcgraph::IsoABCentred]->setEnabled(a[qcgraph::IsoAB]);
    GraphButtons[qcgraph::IsoMN]->setEnabled(a[qcgraph::IsoMN]);
    GraphButtons[qcgraph::IsoMNCentred]->setEnabled(a[qcgraph::IsoMN]);
    GraphButtons[qcgraph::RG]->setEnabled(a[qcgraph::RG]);
    GraphButtons[qcgraph::Misfit]->setEnabled(true);
    if (table_.GraphType >= 0 && table_.GraphType < 7) GraphButtons[static_cast<std::size_t>(table_.GraphType)]->setChecked(true);
    ComboBox9->setCurrentIndex(table_.IpPresent || table_.DataType != qcdata::Chargeability ? table_.DataType : 0);
    CheckBox1->setChecked(table_.Shifted);
}

// Overwrites the class flags of the table with the boxes. Both drawing methods call it first, so
// from then on the boxes, and not the loaded flags, decide which arrays are drawn.
void Tqcform::readClassBoxes() {
    for (std::size_t i = 0; i < ClassBoxes.size(); ++i) table_.ClassPresent[i] = ClassBoxes[i]->isChecked();
}

// Replaces all curves with count new pairs, where observed_[i] and calculated_[i] belong together
// and share a colour. Removing a plottable also deletes it, so the old pointers are cleared at
// once. New curves start visible, which discards any hiding done with the wheel.
void Tqcform::rebuildCurveSets(int count) {
    for (ChartPointSeries* s : observed_) Chart1->removePlottable(s);
    for (ChartPointSeries* s : calculated_) Chart1->removePlottable(s);
    observed_.clear();
    calculated_.clear();
    // The count is set before UpdateColors, so the colours are worked out for the new number of
    // curves and every index read in the loop is covered.
    ObservedSet.Count = CalculatedSet.Count = count;
    ObservedSet.UpdateColors();
    for (int i = 0; i < count; ++i) {
        const multigraph::SeriesColors c = ObservedSet.SeriesColorsAt(i);
        auto* obs = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
        obs->setPen(QPen(toQColor(c.line), 1));
        obs->filled = true;
        obs->pointerSize = 3;
        // Captures the curve itself, because the callback gets only a point index and needs the
        // tag list of that curve to find the row. The curve owns the callback, so the pointer
        // stays valid as long as it can be called.
        obs->pointerStyle = [this, obs](int k, ChartPointSeries::PointerStyle& style) {
            if (RowSelected(table_, tagOf(obs, k))) style.size += 2;
        };
        auto* calc = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
        calc->setPen(QPen(toQColor(c.line), 1, Qt::DotLine));
        calc->pointer = ChartPointSeries::Pointer::Cross;
        calc->pointerSize = 3;
        calc->removeFromLegend();
        observed_.push_back(obs);
        calculated_.push_back(calc);
    }
}

// Central redraw after a change to the table or settings: reads the class boxes, builds the curve
// data, refills the curve objects, then updates marks, titles and axes. An empty table removes the
// curves and stops there, without touching the sections.
void Tqcform::DrawGraphs() {
    if (!Chart1) return;
    if (table_.WorkTable.empty()) {
        rebuildCurveSets(0);
        Chart1->replot();
        return;
    }
    Series1->clear();
    chartTicker(Chart1->yAxis).LabelFactor = table_.DataType == qcdata::Chargeability ? options_.ipValueScale : 1.0;
    readClassBoxes();
    const QcGraph g = BuildQcGraph(table_, {table_.ClassPresent, options_.errorGatesShown});
    // Curves are recreated only when their number changes. Otherwise the same objects are
    // refilled, which keeps their colours and also the visibility set by the wheel or restored
    // after a solo view.
    if (g.observed.size() != observed_.size()) rebuildCurveSets(static_cast<int>(g.observed.size()));
    setAxisTransform(Chart1->xAxis, AxisTransform{g.bottomLog ? AxisTransform::Kind::Log : AxisTransform::Kind::Linear});
    setAxisTransform(Chart1->yAxis, AxisTransform{g.valueLog ? AxisTransform::Kind::Log : AxisTransform::Kind::Linear});
    chartTicker(Chart1->yAxis).LabelFactor = table_.DataType == qcdata::Chargeability ? options_.ipValueScale : 1.0;
    Series6->setVisible(table_.GraphType == qcgraph::Misfit);
    // Refills one curve, with the tags added in the same order as the points. Clearing the value
    // lists also removes the list that hides selected points, so refreshSelectionMarks has to run
    // after all curves are filled. Error limits are attached to observed curves only.
    auto fill = [&](ChartPointSeries* curve, const QcCurve& points, bool observed) {
        curve->clear();
        curve->valueLists.clear();
        curve->drawLine = g.drawLines;
        curve->errorBars = observed && options_.errorGatesShown;
        QVector<double> tags, lower, upper;
        for (const QcCurvePoint& p : points) {
            curve->addPoint(p.x, p.y);
            curve->point(curve->count() - 1).lineBreak = p.lineBreak;
            tags << p.row;
            lower << p.lower;
            upper << p.upper;
        }
        curve->valueLists.insert(TagList, tags);
        if (observed) {
            curve->valueLists.insert("ErrorLower", lower);
            curve->valueLists.insert("ErrorUpper", upper);
        }
    };
    for (std::size_t i = 0; i < observed_.size(); ++i) {
        fill(observed_[i], g.observed[i], true);
        fill(calculated_[i], g.calculated[i], false);
        observed_[i]->setName(QString::fromStdString(g.titles[i]));
        // A curve without points leaves the legend but keeps its place in the list, so indices
        // still match the calculated twin. It also drops out of the stepping in shiftLegend.
        if (g.observed[i].empty())
            observed_[i]->removeFromLegend();
        else
            observed_[i]->addToLegend();
    }
    refreshSelectionMarks();
    syncCalcCurves();
    Chart1->xAxis->setLabel(QString::fromStdString(g.bottomTitle));
    Chart1->yAxis->setLabel(plainLabel(g.valueTitle));
    setTitle(*Chart1, QString::fromStdString(g.chartTitle));
    if (!axesFixed_) {
        // With true, only visible curves count, so hidden ones do not stretch the axes. The axis
        // transforms were set earlier, so the scaling works on the right kind of axis.
        Chart1->rescaleAxes(true);
        // A little room around the outermost points, so none sits on the frame.
        Chart1->xAxis->scaleRange(1.06);
        Chart1->yAxis->scaleRange(1.06);
    }
    Series6->clear();
    if (table_.GraphType == qcgraph::Misfit) {
        const QCPRange x = Chart1->xAxis->range(), y = Chart1->yAxis->range();
        // The diagonal spans both ranges together. With x from 1 to 100 and y from 2 to 300 it
        // runs from (1, 1) to (300, 300), and so crosses the whole plot even when the axes differ.
        const double lo = std::min(x.lower, y.lower), hi = std::max(x.upper, y.upper);
        Series6->addPoint(lo, lo);
        Series6->addPoint(hi, hi);
    }
    // The last valid curve index is the upper limit. With no curves, -1 is raised to 0 so that the
    // range stays valid.
    ChartTool1->setRange(0, std::max(0, static_cast<int>(observed_.size()) - 1));
    Chart1->replot();
    // The section points follow the same classes and selection as the curves, but the contours are
    // kept, since rebuilding them is left to the Redraw button and the first showing of the tab.
    DrawPseudoSections(false);
}

// Brings the marks on all charts in line with the selection in the table, without rebuilding any
// points. Selected points get a diagonal cross, and an empty shape returns the others to the
// pointer of their series. Callers must replot afterwards.
void Tqcform::refreshSelectionMarks() {
    const bool hideSelected = !SpeedButton5->isChecked();
    for (ChartPointSeries* curve : observed_) {
        QVector<double> vis;
        for (int i = 0; i < curve->count(); ++i) {
            const bool selected = RowSelected(table_, tagOf(curve, i));
            curve->point(i).shape = selected ? std::optional(ChartPointSeries::Pointer::DiagonalCross) : std::nullopt;
            vis << (selected ? 1.0 : 0.0);
        }
        // The list holds 1 for a selected point and 0 for the rest, and it exists only while "Show
        // selected" is off. Removing it brings all points back.
        if (hideSelected)
            curve->valueLists.insert("vis1", vis);
        else
            curve->valueLists.remove("vis1");
    }
    for (int s = 0; s < 2; ++s) {
        ChartPointSeries* series = s == 0 ? Series2 : Series3;
        const QString name = s == 0 ? QStringLiteral("vis99") : QStringLiteral("vis100");
        QVector<double> vis;
        for (int i = 0; i < series->count(); ++i) {
            const bool selected = RowSelected(table_, tagOf(series, i));
            series->point(i).shape = selected ? std::optional(ChartPointSeries::Pointer::DiagonalCross) : std::nullopt;
            vis << (selected ? 1.0 : 0.0);
        }
        if (hideSelected)
            series->valueLists.insert(name, vis);
        else
            series->valueLists.remove(name);
    }
}

// Refills the points of both sections, and with rebuild also their contours. The two are separate
// because points change with each selection or edit, while the contour is recalculated only on
// request.
void Tqcform::DrawPseudoSections(bool rebuild) {
    if (table_.NumberMode) return;
    const double scale = table_.DataType == qcdata::Chargeability ? options_.ipValueScale : 1.0;
    readClassBoxes();
    pseudo_ = BuildQcPseudoSections(table_, table_.ClassPresent, SpeedButton5->isChecked());
    TPseudoSection2d* charts[2] = {PseudoSection2d1, PseudoSection2d2};
    ChartPointSeries* series[2] = {Series2, Series3};
    for (int s = 0; s < 2; ++s) {
        TPseudoSection2d& chart = *charts[s];
        const QcPseudoSection& side = pseudo_.sides[static_cast<std::size_t>(s)];
        chart.data().ValueScale = scale;
        // The section's own points are switched off, since Series2 and Series3 draw them with
        // tags, selection marks and sizes.
        chart.data().PointSeriesActive = false;
        chart.PointSeries->setVisible(false);
        series[s]->clear();
        series[s]->valueLists.clear();
        QVector<double> tags;
        for (const QcPseudoPoint& p : side.points) {
            series[s]->addPoint(p.x, p.y);
            tags << p.row;
        }
        series[s]->valueLists.insert(TagList, tags);
        if (rebuild) {
            // Contour input starts from scratch: the count goes back to 1 and the keys are emptied
            // before the points are added, so nothing from the previous data set is mixed in.
            PseudoSectionData& data = chart.data();
            data.GridMode = false;
            data.PointCount = 1;
            data.PointsMoved = false;
            data.PointKeys.clear();
            for (const QcContourPoint& c : side.contour) {
                data.AddPoint(c.x, c.y, c.value, false, {});
                data.PointKeys.push_back({0, 0});
            }
            data.LogScale = pseudo_.logContours;
        }
        chart.setVisible(side.visible);
        setTitle(chart, QString::fromStdString(pseudo_.title));
    }
    // A refill can leave fewer points than before. A last pick of 40 in a section that now has 30
    // points is dropped to -1, so it no longer refers to a point that does not exist.
    if (lastPicked_[0] >= Series2->count()) lastPicked_[0] = -1;
    if (lastPicked_[1] >= Series3->count()) lastPicked_[1] = -1;
    refreshSelectionMarks();
    if (rebuild) {
        for (TPseudoSection2d* chart : charts)
            if (chart->isVisibleTo(abcBiSplit1)) chart->Rebuild(true);
        PseudoSectionData &a = PseudoSection2d1->data(), &b = PseudoSection2d2->data();
        // When both sections are shown, they share one value range so that equal colours mean
        // equal values. Ranges of 10 to 200 and 5 to 150 both become 5 to 200. A fixed range on
        // either side leaves both as they are.
        if (pseudo_.sides[0].visible && pseudo_.sides[1].visible && !a.FixedLimits && !b.FixedLimits) {
            a.RangeMin = b.RangeMin = std::min(a.RangeMin, b.RangeMin);
            a.RangeMax = b.RangeMax = std::max(a.RangeMax, b.RangeMax);
        }
        // The levels are computed only now, after the ranges were joined. Visibility is asked
        // relative to the splitter, so a section on a tab that is not showing is still prepared.
        for (TPseudoSection2d* chart : charts)
            if (chart->isVisibleTo(abcBiSplit1)) {
                chart->data().ComputeLevels();
                chart->Redraw();
            }
    }
    for (TPseudoSection2d* chart : charts) {
        // Both sections get the same horizontal range, so positions line up between them. An empty
        // or zero-width range is skipped and the axes keep what they had.
        if (pseudo_.xValid && pseudo_.xMax > pseudo_.xMin) chart->xAxis->setRange(pseudo_.xMin, pseudo_.xMax);
        if (chart->isVisible()) chart->replot();
    }
}

// Writes the session back to the survey, either deleting the selected points with the options of
// the right-click menu or applying the table as it stands. It does not close the dialog, and it
// does nothing before Open has supplied a survey.
void Tqcform::FinishEditing(bool remove) {
    if (!survey_) return;
    if (remove)
        table_.DeleteAndExit(*survey_, RemoveRhoEta1->isChecked(), RemoveAllIpChannels1->isChecked());
    else
        table_.ApplyAndExit(*survey_);
}

// Adds a marker at height y for each electrode of the row, red for A and B and blue for M and N.
// Electrodes at infinity and indices outside the electrode list are skipped, as they have no
// position to show. Existing markers stay, so the caller clears the series first.
void Tqcform::markElectrodes(ChartPointSeries* series, int row, double y) {
    if (!survey_ || row < 0 || row >= static_cast<int>(table_.WorkTable.size())) return;
    const QcRow& r = table_.WorkTable[static_cast<std::size_t>(row)];
    const aelc& el = survey_->Electrodes;
    for (int c : {qccol::A, qccol::B, qccol::M, qccol::N}) {
        const int e = static_cast<int>(r[c]);
        if (e < 0 || e >= static_cast<int>(el.size()) || el[static_cast<std::size_t>(e)].remote == RemoteInfinite) continue;
        // The colour test relies on the column numbers of A and B lying below those of M and N.
        series->addPoint(el[static_cast<std::size_t>(e)].linePos, y, {}, c <= qccol::B ? QColor(Qt::red) : QColor(Qt::blue));
    }
}

// Sets all three charts to the same cursor, so the choice holds when the user changes tabs. The
// shape is remembered even when the cursor is switched off, for the Alt key.
void Tqcform::setCursorTools(bool on, bool circle) {
    cursorCircle_ = circle;
    for (ChartCursorTool* tool : {ChartTool2, ChartTool4, ChartTool5}) {
        tool->active = on;
        tool->circle = circle;
    }
    Chart1->replot();
}

// A calculated curve is shown exactly when its observed partner is. This has to be called after
// any change in the visibility of observed curves.
void Tqcform::syncCalcCurves() {
    for (std::size_t i = 0; i < observed_.size() && i < calculated_.size(); ++i)
        calculated_[i]->setVisible(observed_[i]->visible());
}

void Tqcform::selectCurveRows(bool visible) {
    // Sets the selection of each plotted row instead of adding to it: asking for the visible ones
    // also deselects rows on hidden curves. A row that lies on several curves takes the state from
    // the last of them.
    for (ChartPointSeries* curve : observed_)
        for (int i = 0; i < curve->count(); ++i) SetRowSelected(table_, tagOf(curve, i), curve->visible() == visible);
    DrawGraphs();
}

// Direction -1 goes back and +1 goes forward. At the end of the history nothing is restored, and
// the redraw is skipped.
void Tqcform::step(int direction) {
    if (undo_.Step(direction, table_.WorkTable)) DrawGraphs();
}

void Tqcform::smooth(bool selectedOnly) {
    SmoothData(table_, selectedOnly);
    undo_.Push(table_.WorkTable);
    DrawGraphs();
}

// Returning true ends the event here. That is why the Undo and Delete buttons act on the press
// itself and do not rely on a clicked signal, which also lets the right button have its own
// meaning.
bool Tqcform::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == SpeedButton12 && type == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::RightButton) {
            popupMenu(PopupMenu2, e->globalPosition().toPoint());
        } else if (e->button() == Qt::LeftButton) {
            FinishEditing(true);
            accept();
        }
        return true;
    }
    if (watched == SpeedButton20 && type == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) step(e->button() == Qt::LeftButton ? -1 : +1);
        return true;
    }
    if (watched == Chart1) {
        switch (type) {
        case QEvent::MouseButtonPress: chartMouseDown(static_cast<QMouseEvent*>(event)); return true;
        case QEvent::MouseMove: chartMouseMove(static_cast<QMouseEvent*>(event)); return true;
        case QEvent::MouseButtonRelease: chartMouseUp(); return true;
        case QEvent::Wheel: chartWheel(static_cast<QWheelEvent*>(event)); return true;
        default: return false;
        }
    }
    for (int s = 0; s < 2; ++s) {
        if (watched != (s == 0 ? PseudoSection2d1 : PseudoSection2d2)) continue;
        if (type == QEvent::MouseButtonPress) {
            pseudoMouseDown(s, static_cast<QMouseEvent*>(event));
            return true;
        }
        // The result of pseudoWheel is passed on, so the section gets the wheel itself when no
        // cursor shape is active.
        if (type == QEvent::Wheel) return pseudoWheel(s, static_cast<QWheelEvent*>(event));
        if (type == QEvent::MouseMove) {
            ChartCursorTool* tool = s == 0 ? ChartTool4 : ChartTool5;
            // Moves over a section are not consumed: the cursor shape follows the mouse, and the
            // event then continues to the section.
            if (tool->active) {
                tool->setPosition(static_cast<QMouseEvent*>(event)->position());
                static_cast<QCustomPlot*>(watched)->replot(QCustomPlot::rpQueuedReplot);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Right button selects and left button deselects, provided Select is on. With a cursor shape
// active, all points under it are handled at once. Otherwise the first curve hit is used, and a
// left press on it also starts a drag or a solo view that lasts until chartMouseUp.
void Tqcform::chartMouseDown(QMouseEvent* e) {
    Chart1->setFocus();
    const Qt::MouseButton button = e->button();
    if (e->modifiers() & Qt::ShiftModifier) return;
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    const bool select = button == Qt::RightButton;
    const bool selecting = SpeedButton7->isChecked();
    const QPointF pos = e->position();
    if (ChartTool2->active) {
        ChartTool2->setPosition(pos);
        if (selecting)
            for (ChartPointSeries* curve : observed_) {
                // Points on hidden curves are left alone, so the cursor cannot change rows the
                // user does not see.
                if (!curve->visible()) continue;
                for (int i = 0; i < curve->count(); ++i) {
                    const QPointF p = curve->coordsToPixels(curve->point(i).x, curve->point(i).y);
                    if (ChartTool2->covers(p, pos)) SetRowSelected(table_, tagOf(curve, i), select);
                }
            }
        refreshSelectionMarks();
        Chart1->replot();
        return;
    }
    // The observed curves first, then their calculated twins, then the electrode markers.
    for (int set = 0; set < 2; ++set) {
        const auto& curves = set == 0 ? observed_ : calculated_;
        for (std::size_t c = 0; c < curves.size(); ++c) {
            ChartPointSeries* curve = curves[c];
            const int i = curve->visible() ? curve->pointAt(pos) : -1;
            if (i < 0) continue;
            const int row = tagOf(curve, i);
            Series1->clear();
            // Markers sit at positions along the line, at the lower edge of the plot. Graph types
            // with codes above IsoMN, such as the centred ones with their own zero, get none, but
            // old markers are cleared in every case.
            if (table_.GraphType <= qcgraph::IsoMN) markElectrodes(Series1, row, Chart1->yAxis->range().lower);
            if (selecting) SetRowSelected(table_, row, select);
            refreshSelectionMarks();
            if (button == Qt::LeftButton && set == 0) {
                if (SpeedButton15->isChecked()) {
                    // Only the curve and point indices are kept for the drag, not pointers, so
                    // chartMouseMove can check them against the current curves before it writes.
                    editing_ = true;
                    editCurve_ = static_cast<int>(c);
                    editPoint_ = i;
                } else {
                    // Without Edit, the pressed curve is shown alone while the button is held. The
                    // visibility of each curve is saved just before it is changed, and
                    // chartMouseUp puts it back.
                    soloSaved_.clear();
                    for (ChartPointSeries* o : observed_) {
                        soloSaved_.push_back(o->visible());
                        o->setVisible(o == curve);
                    }
                    ChartTool1->setValue(static_cast<int>(c));
                    solo_ = true;
                    syncCalcCurves();
                }
            }
            Chart1->replot();
            return;
        }
    }
    // Reached only when no curve was hit. A press on an electrode marker selects or deselects
    // every row that uses an electrode at that position, whether or not the row is plotted at the
    // moment.
    const int marker = Series1->pointAt(pos);
    if (marker >= 0 && survey_ && selecting) {
        const double x = Series1->point(marker).x;
        const aelc& el = survey_->Electrodes;
        for (std::size_t row = 0; row < table_.WorkTable.size(); ++row) {
            const QcRow& r = table_.WorkTable[row];
            for (int c : {qccol::A, qccol::B, qccol::M, qccol::N}) {
                const int e = static_cast<int>(r[c]);
                // The exact comparison works because markElectrodes took the marker's x from the
                // same linePos. One matching electrode is enough for a row, so the inner loop
                // stops there.
                if (e >= 0 && e < static_cast<int>(el.size()) && el[static_cast<std::size_t>(e)].linePos == x) {
                    SetRowSelected(table_, static_cast<int>(row), select);
                    break;
                }
            }
        }
        refreshSelectionMarks();
        Chart1->replot();
    }
}

void Tqcform::chartMouseMove(QMouseEvent* e) {
    const QPointF pos = e->position();
    StatusBar1->setText("XY = " + QString::fromStdString(FloatToTextShortest(Chart1->xAxis->pixelToCoord(pos.x()))) + " " +
                        QString::fromStdString(FloatToTextShortest(Chart1->yAxis->pixelToCoord(pos.y()))));
    if (ChartTool2->active) {
        ChartTool2->setPosition(pos);
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
    // The marks tip: the values of the observed point under the mouse.
    QString tip;
    // The first visible curve with a point under the mouse wins. When there is none, the empty
    // text removes the tip of the previous point.
    for (const ChartPointSeries* curve : observed_)
        if (const int i = curve->visible() ? curve->pointAt(pos) : -1; i >= 0) {
            tip = QString::fromStdString(FloatToTextShortest(curve->point(i).x) + " " + FloatToTextShortest(curve->point(i).y));
            break;
        }
    Chart1->setToolTip(tip);
    // The rest runs only during a drag. The indices are checked again because a redraw between
    // press and move may have replaced or shortened the curves.
    if (!editing_ || !SpeedButton15->isChecked() || editCurve_ < 0 || editCurve_ >= static_cast<int>(observed_.size())) return;
    ChartPointSeries* curve = observed_[static_cast<std::size_t>(editCurve_)];
    if (editPoint_ < 0 || editPoint_ >= curve->count()) return;
    const double y = Chart1->yAxis->pixelToCoord(pos.y());
    // The point is moved directly and the value is stored in the table at the same time, so a drag
    // needs only a light replot per move. The full redraw waits until the button is released.
    curve->point(editPoint_).y = y;
    table_.SetValue(tagOf(curve, editPoint_), table_.DataType, true, y);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void Tqcform::chartMouseUp() {
    // One undo entry is made for the whole drag, on release, and not one for each mouse move.
    if (editing_ && SpeedButton15->isChecked()) undo_.Push(table_.WorkTable);
    // The bounds cover both lists, since the curves may have been rebuilt with another count after
    // the visibility was saved.
    if (solo_)
        for (std::size_t i = 0; i < observed_.size() && i < soloSaved_.size(); ++i) observed_[i]->setVisible(soloSaved_[i]);
    syncCalcCurves();
    // The flags are copied before they are cleared, so the drag is already over when the redraw
    // starts. An edit needs new curves from the table, while the end of a solo view needs only a
    // replot.
    const bool edited = editing_, solo = solo_;
    editing_ = solo_ = false;
    if (edited)
        DrawGraphs();
    else if (solo)
        Chart1->replot();
}

// Over the legend the wheel moves the set of visible curves, up towards the first one. Elsewhere
// it changes the size of the cursor shape, if one is active.
void Tqcform::chartWheel(QWheelEvent* e) {
    const bool up = e->angleDelta().y() > 0;
    if (legendHit(Chart1, e->position())) {
        shiftLegend(up ? -1 : +1);
    } else if (ChartTool2->active) {
        ChartTool2->wheel(up);
    }
    syncCalcCurves();
    Chart1->replot();
    e->accept();
}

// Moves the pattern of visible curves one place along the legend, keeping their number. With four
// curves of which the second and third are shown, +1 shows the third and fourth, and a further +1
// does nothing because the last one is already visible. Curves without points are not in the
// legend and are passed over.
void Tqcform::shiftLegend(int direction) {
    std::vector<ChartPointSeries*> listed;
    for (ChartPointSeries* c : observed_)
        if (Chart1->legend->hasItemWithPlottable(c)) listed.push_back(c);
    if (listed.empty()) return;
    std::vector<bool> on;
    for (ChartPointSeries* c : listed) on.push_back(c->visible());
    // With nothing visible there is no pattern to move.
    if (std::find(on.begin(), on.end(), true) == on.end()) return;
    if (direction > 0 ? on.back() : on.front()) return;
    // The new pattern is built from a copy of the old states, so a curve changed early cannot
    // affect its neighbour.
    std::vector<bool> shifted(on.size(), false);
    for (std::size_t k = 0; k < on.size(); ++k) {
        if (direction > 0 && k > 0) shifted[k] = on[k - 1];
        if (direction < 0 && k + 1 < on.size()) shifted[k] = on[k + 1];
    }
    for (std::size_t k = 0; k < listed.size(); ++k) listed[k]->setVisible(shifted[k]);
    ChartTool1->setValue(std::max(0, ChartTool1->value() + direction));
}

// Handles a press on section s, with the same button meaning as on the curves chart. Shift or
// another button blocks the selection only: the point is still picked, framed in red and shown
// with its electrodes.
void Tqcform::pseudoMouseDown(int s, QMouseEvent* e) {
    TPseudoSection2d* chart = s == 0 ? PseudoSection2d1 : PseudoSection2d2;
    ChartPointSeries* series = s == 0 ? Series2 : Series3;
    ChartPointSeries* marks = s == 0 ? Series4 : Series5;
    ChartCursorTool* tool = s == 0 ? ChartTool4 : ChartTool5;
    const QPointF pos = e->position();
    const Qt::MouseButton button = e->button();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool act = !shift && (button == Qt::LeftButton || button == Qt::RightButton);
    const bool selecting = SpeedButton7->isChecked();
    if (tool->active) {
        tool->setPosition(pos);
        if (act && selecting)
            for (int i = 0; i < series->count(); ++i)
                if (tool->covers(series->coordsToPixels(series->point(i).x, series->point(i).y), pos))
                    SetRowSelected(table_, tagOf(series, i), button == Qt::RightButton);
    } else if (const int clicked = series->pointAt(pos); clicked >= 0) {
        auto& last = lastPicked_[static_cast<std::size_t>(s)];
        // The previous pick goes in with the clicked index, and the result, which may be another
        // point than the one clicked, is what gets selected and marked. Series points were added
        // in the order of the side's list, so one index serves for both.
        last = QcNextStackedPoint(pseudo_.sides[static_cast<std::size_t>(s)].points, clicked, last);
        const int row = tagOf(series, last);
        if (act && selecting) SetRowSelected(table_, row, button == Qt::RightButton);
        marks->clear();
        if (isVisible() && !table_.NumberMode) markElectrodes(marks, row, chart->yAxis->range().lower);
    }
    refreshSelectionMarks();
    chart->replot();
    // A press outside the plot area, such as on an axis or the title, is handed to the section's
    // own popup handling.
    if (!chart->axisRect()->rect().contains(pos.toPoint())) chart->PopupAtCursor(button, e->modifiers(), pos.toPoint());
}

bool Tqcform::pseudoWheel(int s, QWheelEvent* e) {
    ChartCursorTool* tool = s == 0 ? ChartTool4 : ChartTool5;
    // False lets the wheel event go on to the section, where it keeps its usual effect.
    if (!tool->active) return false;
    tool->wheel(e->angleDelta().y() > 0);
    (s == 0 ? PseudoSection2d1 : PseudoSection2d2)->replot();
    e->accept();
    return true;
}

void Tqcform::keyPressEvent(QKeyEvent* event) {
    // While the arrow is chosen, holding Alt brings up the last used shape for a moment, without
    // changing which button is checked.
    if (SpeedButton11->isChecked() && (event->modifiers() & Qt::AltModifier)) setCursorTools(true, cursorCircle_);
    QDialog::keyPressEvent(event);
}

void Tqcform::keyReleaseEvent(QKeyEvent* event) {
    // The release of any key ends the temporary shape. The check on the arrow button keeps a
    // circle or square that was chosen by its button active.
    if (SpeedButton11->isChecked()) setCursorTools(false, cursorCircle_);
    QDialog::keyReleaseEvent(event);
}

} // namespace qv
