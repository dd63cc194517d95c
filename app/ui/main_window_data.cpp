// The data views of the main window: the window layout of the charts, the two section panes
// (pseudo-sections or graphs), the plan map, the 3D pseudo-section, the toolbar combos, the
// status bar and the mean misfit. What each view shows is worked out in app/data_views; the
// functions here copy it into the charts.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/ui/pipeline_ui.h"
#include "charts/multigraph.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/pseudo_section_commands.h"
#include "charts/ui/qt_color.h"
#include "charts/ui/graphics_setup_dialog.h"
#include "common/no_value.h"
#include "core/channels.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "core/plotting_positions.h"
#include "core/pseudo_depths.h"
#include "core/style_text.h"
#include "charts/ui/projection_chart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

int shownParam(const ModelState& m) { return m.CurParam == ParamIp ? ParamIp : ParamResistivity; }

/// The title line above a chart's plot (made once per chart).
void setChartTitle(QCustomPlot& chart, const QString& text) {
    auto* title = chart.findChild<QCPTextElement*>(QStringLiteral("qvTitle"));
    if (!title) {
        chart.plotLayout()->insertRow(0);
        title = new QCPTextElement(&chart, text, QFont(QStringLiteral("DejaVu Sans"), 9, QFont::Bold));
        title->setObjectName(QStringLiteral("qvTitle"));
        chart.plotLayout()->addElement(0, 0, title);
    }
    title->setText(text);
}

QString qtext(const std::string& s) { return QString::fromStdString(s); }

/// Puts the chart into `mode` (applied only when it changes) and replaces its point list by
/// `points`, keyed for picking; then rebuilt (retriangulated only when the points changed),
/// contoured and redrawn.
void fillPoints(TPseudoSection2d& chart, int mode, const std::vector<ViewPoint>& points) {
    if (chart.data().DisplayMode != mode) {
        chart.data().DisplayMode = mode;
        chart.ApplyDisplayMode();
    }
    chart.data().GridMode = false;
    chart.data().PointCount = 1;
    chart.data().PointsMoved = false;
    chart.data().PointKeys.clear();
    for (const ViewPoint& v : points) {
        chart.data().AddPoint(v.x, v.y, v.value, false, std::to_string(v.source));
        chart.data().PointKeys.push_back({v.source, v.datum});
    }
}

void rebuildPoints(TPseudoSection2d& chart, bool changed) {
    chart.TPseudoSection2d::Rebuild(changed || chart.data().PointsMoved);
    chart.data().ComputeLevels();
    chart.Redraw();
}

/// A selector and its image on the toolbar panel, shown or hidden (a toolbar shows its widgets
/// through their actions).
void showSelector(QComboBox* combo, bool visible) {
    auto* bar = qobject_cast<QToolBar*>(combo->parentWidget());
    if (!bar) return;
    const QString image = combo->objectName().replace("ComboBox", "Image");
    bool any = false;
    for (QAction* a : bar->actions()) {
        if (QWidget* w = bar->widgetForAction(a); w == combo || (w && w->objectName() == image)) a->setVisible(visible);
        any = any || a->isVisible();
    }
    // An empty panel would leave an empty toolbar row.
    bar->setVisible(any);
}

void fillCombo(QComboBox* combo, const std::vector<std::string>& items, int index) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(std::clamp(index, -1, combo->count() - 1));
    showSelector(combo, combo->count() > 0);
}

/// The look a stored series text gives a point series: its pointer's size and visibility.
void applySeriesStyle(ChartPointSeries& series, const std::string& text, bool line = false) {
    SeriesStyle style;
    style.kind = line ? SeriesKind::line : SeriesKind::point;
    style.typeName = line ? "Line" : "Point";
    style.className = line ? "TLineSeries" : "TPointSeries";
    if (text.empty() || !ApplySeriesStyleText(style, text)) return;
    series.pointerSize = std::max(1, style.pointer.hSize);
    if (!style.pointer.visible) series.pointer = ChartPointSeries::Pointer::None;
}

/// The look a stored axis text gives an axis: direction, title, visibility and a fixed range.
void applyAxisStyle(QCPAxis* axis, const std::string& text) {
    AxisStyle style;
    if (text.empty() || !ApplyAxisStyleText(style, text, false)) return;
    axis->setRangeReversed(style.inverted != 0);
    axis->setVisible(style.visible != 0);
    if (!style.title.empty()) axis->setLabel(QString::fromStdString(style.title));
    if (!style.automatic && style.minimum < style.maximum) axis->setRange(style.minimum, style.maximum);
}

} // namespace

void SetChartTitle(QCustomPlot& chart, const QString& text) { setChartTitle(chart, text); }

QString ChartTitleOf(const QCustomPlot& chart) {
    const auto* title = chart.findChild<QCPTextElement*>(QStringLiteral("qvTitle"));
    return title ? title->text() : QString();
}

DataValueOptions TripMainForm::valueOptions() const {
    DataValueOptions o;
    o.observedPresent = appState_.project.ObservedPresent;
    o.signedDataAllowed = appState_.survey.SignedDataAllowed;
    o.normedResistance = appState_.project.NormedResistance;
    o.misfitInPercents = appState_.form.MisfitInPercents;
    o.ipFactor = appState_.form.IPUnitFactors[1];
    return o;
}

TPseudoSection2d* TripMainForm::PseudoSection(int number) const {
    switch (number) {
    case 1: return PseudoSection2d1;
    case 2: return PseudoSection2d2;
    case 4: return PseudoSection2d4;
    default: return nullptr;
    }
}

QLabel* TripMainForm::StatusPanel(int index) const {
    return index >= 0 && index < static_cast<int>(StatusPanels_.size()) ? StatusPanels_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

ProjectionChart* TripMainForm::createChart7(QWidget* pane) {
    auto* chart = new ProjectionChart(pane);
    chart->setObjectName("Chart7");
    chart->setAxisTitles("x", " y", "psZ ");
    pane->layout()->addWidget(chart);
    return chart;
}

// The plan (or the 3D pseudo-section) takes the pane above the 3D model view; the two section
// panes sit in the model section's upper pane.
void TripMainForm::createDataViews() {
    abcBiSplit1 = findChild<QSplitter*>("abcBiSplit1");
    abcBiSplit2 = findChild<QSplitter*>("abcBiSplit2");
    abcBiSplit3 = findChild<QSplitter*>("abcBiSplit3");
    abcBiSplit4 = findChild<QSplitter*>("abcBiSplit4");
    QWidget* planPane = findChild<QWidget*>("abcSplitPane5");
    auto* layout = new QVBoxLayout(planPane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PseudoSection2d4 = new TPseudoSection2d(planPane);
    PseudoSection2d4->setObjectName("PseudoSection2d4");
    layout->addWidget(PseudoSection2d4);
    Chart7 = createChart7(planPane);
    Chart7->hide();
    abcBiSplit1->setSizes({1, 1});

    // Chart set-up: section panes trim their hull in mode 1, the plan not at all; every chart
    // reports clicks, releases and cursor moves.
    PseudoSection2d1->data().HullTrimMode = PseudoSection2d2->data().HullTrimMode = 1;
    PseudoSection2d4->data().HullTrimMode = 0;
    for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2, PseudoSection2d4}) {
        chart->OnPointClick = [this, chart] { OnSectionPointClick(*chart); };
        chart->OnPointRelease = [this, chart] { OnSectionClearPick(*chart); };
        chart->OnCursorMove = [this, chart] { ShowSectionStatus(*chart); };
    }
    for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2}) {
        chart->data().DisplayMode = 0;
        chart->ApplyDisplayMode();
        for (QCPAxis* axis : {chart->xAxis, chart->yAxis})
            connect(axis, &QCPAxis::scaleTypeChanged, this, [this, axis] { SyncPseudoSections(axis); });
    }
    PseudoSection2d4->yAxis->setRangeReversed(false);
    PseudoSection2d4->data().DisplayMode = -1;
    PointSeries1 = new ChartPointSeries(PseudoSection2d4->xAxis, PseudoSection2d4->yAxis);
    PointSeries1->setObjectName("PointSeries1");
    PointSeries1->pointer = ChartPointSeries::Pointer::Circle;
    PointSeries1->filled = true;
    PointSeries1->marksVisible = true;
    PointSeries1->removeFromLegend();
    LineSeries1 = new ChartPointSeries(PseudoSection2d4->xAxis, PseudoSection2d4->yAxis);
    LineSeries1->setObjectName("LineSeries1");
    LineSeries1->pointer = ChartPointSeries::Pointer::None;
    LineSeries1->drawLine = true;
    LineSeries1->setPen(QPen(Qt::black, 1));
    LineSeries1->removeFromLegend();
    TModelSection2d1->OnCursorMove = [this] { ShowModelSectionStatus(); };

    // The toolbar panel with the line, level and channel selectors, on a row of its own: beside the
    // main toolbar it is pushed into the overflow at the window's default width.
    addToolBarBreak(Qt::TopToolBarArea);
    auto* panel = addToolBar("Panel1");
    panel->setObjectName("Panel1");
    auto addCombo = [&](const char* name, const char* image) {
        auto* label = new QLabel(image, panel);
        label->setObjectName(QString::fromLatin1(name).replace("ComboBox", "Image"));
        auto* combo = new QComboBox(panel);
        combo->setObjectName(name);
        combo->setMinimumContentsLength(8);
        panel->addWidget(label);
        panel->addWidget(combo);
        showSelector(combo, false);
        return combo;
    };
    ComboBox1 = addCombo("ComboBox1", "Line");
    ComboBox2 = addCombo("ComboBox2", "Level");
    ComboBox3 = addCombo("ComboBox3", "Channel");
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TripMainForm::ComboBox1Change);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TripMainForm::ComboBox2Change);
    ComboBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ComboBox2, &QWidget::customContextMenuRequested, this, &TripMainForm::ComboBox2ContextPopup);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TripMainForm::ComboBox3Change);

    createStatusPanels();
    createDataMenu();
}

void TripMainForm::createStatusPanels() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    for (int i = 0; i < static_cast<int>(StatusPanels_.size()); ++i) {
        if (i == 5) {
            StatusProgress_ = new QProgressBar(bar);
            StatusProgress_->setObjectName("StatusBar1Progress");
            StatusProgress_->setMaximumWidth(120);
            StatusProgress_->setValue(0);
            bar->addPermanentWidget(StatusProgress_);
            continue;
        }
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        label->setMinimumWidth(i == 3 ? 160 : 60);
        bar->addPermanentWidget(label);
        StatusPanels_[static_cast<std::size_t>(i)] = label;
    }
}

void TripMainForm::DrawDataSections(bool first) {
    ReconcileResults();
    const SurveyState& survey = appState_.survey;
    ProjectSettings& p = appState_.project;
    MainFormState& form = appState_.form;
    const int param = shownParam(appState_.model);
    const int quantity = p.DataQuantityShown;
    const bool unstructured = IsUnstructuredLine(survey, p.ActiveLineIndex);
    const int kind = unstructured ? 1 : p.DataSectionMode;
    if (kind == 1) p.IsoPlotMode = EffectiveIsoPlotMode(survey, p.ActiveLineIndex, p.IsoPlotMode);

    // One pane without observed data and for graphs; two again for observed pseudo-sections.
    if (!appState_.project.ObservedPresent || (kind == 1 && !abcBiSplit1Locked_)) {
        abcBiSplit1Locked_ = true;
        PseudoSection2d2->hide();
    } else if (kind == 0 && abcBiSplit1Locked_) {
        abcBiSplit1Locked_ = false;
        PseudoSection2d2->show();
        abcBiSplit1->setSizes({1, 1});
    }
    if (first && !appState_.project.ObservedPresent) return;

    TPseudoSection2d& chart = kind == 1 || first || !appState_.project.ObservedPresent ? *PseudoSection2d1 : *PseudoSection2d2;
    ChartRepaint::suspend();
    syncSuspended_ = true;
    chart.data().ValueScale = param == ParamIp && !(!first && p.DataSetShown == DataSetMisfit) ? form.IPUnitFactors[1] : 1.0;
    if (kind == 0 && chart.xAxis->label() == QLatin1String("G")) setAxisTransform(chart.xAxis, AxisTransform{});
    if (!appState_.project.ObservedPresent) p.DataSetShown = DataSetCalculated;

    if (kind == 1) {
        fillGraphs(chart, first, param, quantity);
    } else {
        const int set = first ? DataSetObserved : std::max(DataSetCalculated, p.DataSetShown);
        chartTicker(chart.yAxis).LabelFactor = 1.0;
        const int before = chart.data().PointCount;
        fillPoints(chart, 0, SectionPoints(survey, ActiveLineId(survey, p.ActiveLineIndex), param, quantity, set,
                                           valueOptions()));
        chart.xAxis->setLabel("dst");
        chart.yAxis->setLabel("sp");
        setChartTitle(chart, qtext(DataTitle(param, quantity, set)));
        chart.data().ColorBarTitle = DataColorBarTitle(param, quantity, set, valueOptions());
        if (!first) {
            // Calculated data share the colour scale of the observed data; a misfit has its own.
            const bool shared = appState_.project.ObservedPresent && p.DataSetShown <= DataSetCalculated;
            if (shared) {
                chart.data().UserMin = PseudoSection2d1->data().RangeMin;
                chart.data().UserMax = PseudoSection2d1->data().RangeMax;
                chart.data().LogScale = PseudoSection2d1->data().LogScale;
            }
            chart.data().FixedLimits = shared;
        }
        rebuildPoints(chart, chart.data().PointCount != before);
        // A pane with too few points for a picture has no extent of its own: it frames this
        // survey's observed data instead of keeping the axes of the survey it showed before.
        if (&chart == PseudoSection2d2 && chart.data().PointCount < 3) {
            chart.xAxis->setRange(PseudoSection2d1->xAxis->range());
            chart.yAxis->setRange(PseudoSection2d1->yAxis->range());
        }
    }
    syncSuspended_ = false;
    ChartRepaint::resume();
    ChartRepaint::requestReplot(&chart);
}

void TripMainForm::fillGraphs(TPseudoSection2d& chart, bool first, int param, int quantity) {
    const SurveyState& survey = appState_.survey;
    const ProjectSettings& p = appState_.project;
    const MainFormState& form = appState_.form;
    chartTicker(chart.yAxis).LabelFactor = form.IPUnitFactors[static_cast<std::size_t>(param)];
    if (chart.data().DisplayMode != 4) {
        chart.data().DisplayMode = 4;
        chart.ApplyDisplayMode();
    }
    const GraphCurves g =
        BuildGraphCurves(survey, p.ActiveLineIndex, p.IsoPlotMode, first, param, quantity, p.ShowErrorGates, valueOptions());
    auto& set = chart.CurveSets[first ? 0 : 1];
    const std::size_t count = g.curves.size();
    if (set.size() != count) {
        for (ChartPointSeries* s : set) chart.removePlottable(s);
        set.clear();
        // The set's scheme as "Graphics setup" left it.
        for (std::size_t i = 0; i < count; ++i) {
            auto* curve = new ChartPointSeries(chart.xAxis, chart.yAxis);
            curve->setPen(QPen(Qt::black, 1));
            curve->filled = true;
            curve->pointerSize = 3;
            // Calculated curves get crosses so that they do not read as observed ones.
            curve->pointer = first ? ChartPointSeries::Pointer::Circle : ChartPointSeries::Pointer::Cross;
            set.push_back(curve);
        }
        ApplySeriesColors(chart.Commands->CurveColors[first ? 0 : 1], set);
    }
    setAxisTransform(chart.xAxis, AxisTransform{g.unstructured ? AxisTransform::Kind::Log : AxisTransform::Kind::Linear});
    // The observed curves carry the legend; without observed data the calculated ones do.
    const bool inLegend = first || !appState_.project.ObservedPresent;
    for (std::size_t i = 0; i < count; ++i) {
        ChartPointSeries* curve = set[i];
        curve->clear();
        curve->valueLists.clear();
        curve->setName(qtext(g.titles[i]));
        curve->drawLine = !g.unstructured;
        curve->errorBars = first && p.ShowErrorGates;
        if (inLegend)
            curve->addToLegend();
        else
            curve->removeFromLegend();
        QVector<double> tag1, tag2, lower, upper;
        for (const CurvePoint& pt : g.curves[i]) {
            curve->addPoint(pt.x, pt.y);
            curve->point(curve->count() - 1).lineBreak = pt.breakAfter;
            tag1 << pt.source;
            tag2 << pt.datum;
            lower << pt.lower;
            upper << pt.upper;
        }
        curve->valueLists.insert("Tag1", tag1);
        curve->valueLists.insert("Tag2", tag2);
        curve->valueLists.insert("ErrorLower", lower);
        curve->valueLists.insert("ErrorUpper", upper);
    }
    chart.yAxis->setLabel(param == ParamIp                    ? "ηa"
                          : quantity == QuantityResistance ? "R"
                                                           : "ρa");
    chart.xAxis->setLabel(g.unstructured ? "G" : "dst");
    setChartTitle(chart, param == ParamIp                    ? "Chargeability"
                         : quantity == QuantityResistance ? "Resistance"
                                                          : "Apparent resistivity");
    // The outer points and their error bars stay inside the frame.
    chart.rescaleAxes(true);
    chart.xAxis->scaleRange(1.1);
    chart.yAxis->scaleRange(1.1);
}

void TripMainForm::DrawDataPlan() {
    ReconcileResults();
    SurveyState& survey = appState_.survey;
    ProjectSettings& p = appState_.project;
    MainFormState& form = appState_.form;
    const bool boreholeSurvey = appState_.mesh.BoreholeSurvey != 0;
    // The chart of the mode the Data menu checks, whoever chose it: the open of a borehole survey
    // chooses the 3D pseudo-section, and the contour map it left on screen stayed empty.
    showPlanViewMode();
    if (p.PlanViewMode == 2) {
        auto hasDepth = [&] {
            for (const source& s : survey.Sources)
                for (const datrec& d : s.data)
                    if (d.pseudoDepth != NoValue) return true;
            return false;
        };
        bool shown = hasDepth();
        if (!shown && !survey.Sources.empty()) {
            double zmin = 0.0, zmax = 0.0;
            getstartZ(survey, boreholeSurvey, appState_.project.ObservedPresent, pipelineUi_->surveyUi(), zmin, zmax);
            shown = hasDepth();
        }
        if (shown) {
            Draw3DPseudoSection();
            return;
        }
        // The mode stays the one the menu checks; the empty chart says why it is empty.
        Chart7->setPoints({});
        setChartTitle(*Chart7, "3D pseudosection\nNo reading has a pseudo-depth to be drawn at");
        return;
    }
    if (!appState_.project.ObservedPresent) p.DataSetShown = DataSetCalculated;
    const int param = shownParam(appState_.model);
    const int quantity = p.DataQuantityShown;
    const int set = std::clamp(p.DataSetShown, 0, 2);
    TPseudoSection2d& chart = *PseudoSection2d4;
    ChartRepaint::suspend();
    const std::vector<ViewPoint> points =
        PlanPoints(survey, boreholeSurvey, p.ActiveLevel, p.LevelWindow, param, quantity, set, valueOptions());
    // Readings between boreholes lie at no pseudo-depth level of a plan.
    const bool noPlan = points.empty() && boreholeSurvey && !survey.Sources.empty();
    setChartTitle(chart, qtext(DataTitle(param, quantity, set)) +
                             (noPlan ? "\nA borehole survey has no plan map: see Data > 3D pseudosection" : ""));
    chart.data().ColorBarTitle = DataColorBarTitle(param, quantity, set, valueOptions());
    chart.data().ValueScale = param == ParamIp && set != DataSetMisfit ? form.IPUnitFactors[1] : 1.0;
    const int before = chart.data().PointCount;
    fillPoints(chart, 1, points);
    rebuildPoints(chart, chart.data().PointCount != before);
    chart.ColorPoints();
    chart.StationSeries->clear();
    if (p.View3D.BoreholesShown)
        for (const carotagedata& b : p.Boreholes) chart.StationSeries->addPoint(b.xplan, b.yplan);
    ChartRepaint::resume();
    ChartRepaint::requestReplot(&chart);
}

void TripMainForm::Draw3DPseudoSection() {
    ProjectSettings& p = appState_.project;
    if (!appState_.project.ObservedPresent) p.DataSetShown = DataSetCalculated;
    const arofintM table = PseudoSection2d4->data().FillPalette.GetColorTable(100);
    const int param = shownParam(appState_.model);
    const PseudoSection3d view =
        Build3DPseudoSection(appState_.survey, ActiveLineId(appState_.survey, appState_.project.ActiveLineIndex), param,
                             appState_.project.DataQuantityShown, std::clamp(p.DataSetShown, 0, 2), valueOptions(),
                             appState_.project.View3D.switches142[2]);
    std::vector<ProjectionChart::Point> points;
    points.reserve(view.points.size());
    for (const Pseudo3dPoint& q : view.points) {
        QColor colour = q.electrode ? QColor(q.onActiveLine ? Qt::red : Qt::black)
                                    : toQColor(static_cast<TColor>(table[static_cast<std::size_t>(q.colorIndex)]));
        points.push_back({q.x, q.depth, q.vertical, colour});
    }
    setChartTitle(*Chart7, qtext(view.title));
    Chart7->setPoints(std::move(points));
}

void TripMainForm::UpdateMisfit(int iterations) {
    const bool runShown = shownRun_.has_value();
    ReconcileResults();
    // A run found no longer standing just now takes its iteration count with it.
    if (runShown && !shownRun_) iterations = 0;
    misfitIterations_ = iterations;
    const int param = shownParam(appState_.model);
    const double misfit = RmsMisfit(appState_.survey, param, valueOptions());
    appState_.project.RmsPerParam[static_cast<std::size_t>(param)] = misfit;
    StatusPanel(6)->setText(qtext(MisfitStatusText(misfit, iterations, param, valueOptions())));
}

void TripMainForm::ClearMisfit() {
    misfitIterations_ = 0;
    const int param = shownParam(appState_.model);
    appState_.project.RmsPerParam[static_cast<std::size_t>(param)] = NoValue;
    StatusPanel(6)->setText(qtext(MisfitStatusText(NoValue, 0, param, valueOptions())));
}

void TripMainForm::SwitchParameterView(int param) {
    PseudoSection2d4->data().DisplayMode = -1;
    BuildElectrodeMarkers();
    appState_.model.CurParam = param;
    const ChannelComboItems channels = ChannelCombo(appState_.survey, shownParam(appState_.model));
    showSelector(ComboBox3, channels.visible);
    Timelapse1->menuAction()->setVisible(channels.visible);
    if (!channels.visible && pickHooks.hideChannelPlot) pickHooks.hideChannelPlot();
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
}


void TripMainForm::setcombolevels() {
    fillCombo(ComboBox2, LevelComboItems(appState_.survey), appState_.project.ActiveLevel);
}

void TripMainForm::setchannels() {
    const ChannelComboItems channels = ChannelCombo(appState_.survey, shownParam(appState_.model));
    fillCombo(ComboBox3, channels.items, 0);
    // Each item carries its channel's index; the first channel is the active one.
    for (int i = 0; i < ComboBox3->count(); ++i) ComboBox3->setItemData(i, i);
    appState_.project.ActiveChannelIndex = appState_.form.CurrentChannel = 0;
    showSelector(ComboBox3, channels.visible);
    Timelapse1->menuAction()->setVisible(channels.visible);
    if (!channels.visible && pickHooks.hideChannelPlot) pickHooks.hideChannelPlot();
}

void TripMainForm::FillLineCombo() {
    appState_.project.ActiveLineIndex = 0;
    fillCombo(ComboBox1, LineComboItems(appState_.survey), 0);
}

void TripMainForm::showOpenedData(bool project) {
    ProjectSettings& p = appState_.project;
    // A pick belongs to the survey it was made on, and so does a coupling removal.
    PickedDatum = {-1, -1};
    emCouplingRemoved_ = false;
    appState_.view3d.PickedDatumElectrodes = {-1, -1, -1, -1};
    channelPlotSurveyOpened();
    // The last survey's misfit curve and the texts it left in panels 4 and 7 are not this one's.
    channelRuns_.clear();
    shownRun_.reset();
    forwardReport_.reset();
    if (rmsiter()) {
        rmsiter()->Clear();
        rmsiter()->hide();
    }
    StatusPanel(4)->clear();
    StatusPanel(7)->clear();
    // The cursor readout named a place and a value of the last survey's charts: it waits for the
    // pointer to cross this one's, and no later refresh of the readout brings the old one back.
    readoutChart_ = nullptr;
    StatusPanel(1)->clear();
    StatusPanel(3)->clear();
    if (project) {
        restoreDataViews();
        // The figure is recomputed from the data rather than trusted from the file: earlier
        // versions stored the mean record misfit under this name, which a switch of parameter
        // would show labelled "RMS".
        for (int q : {ParamResistivity, ParamIp})
            p.RmsPerParam[static_cast<std::size_t>(q)] = RmsMisfit(appState_.survey, q, valueOptions());
    } else {
        // Misfits belong to the survey they were calculated on.
        p.RmsPerParam = {NoValue, NoValue};
        setcombolevels();
        setchannels();
        // The selector shows the first channel as the active one, so the working values become
        // that channel's: the file's single values (an IP export's overall chargeability) belong
        // to no channel, and a later switch stores the working values back into the active one.
        LoadChannel(appState_.survey, appState_.model, appState_.project.ActiveChannelIndex);
        FillLineCombo();
        // The point map's size as the user left it, before the plan shows this survey's mode (the
        // 3D pseudo-section for a borehole or one-line survey, else the user's or the start mode).
        if (Chart7->isHidden() && !PseudoSection2d4->data().FillContours)
            p.MapPointSize = PseudoSection2d4->PointSeries->pointerSize;
        showPlanViewMode();
    }
    setcprpos(appState_.survey, p.ActiveLineIndex);
    SwitchParameterView(shownParam(appState_.model));
    DrawElectrodeLayout();
    UpdateMisfit();
}

// The plan in the state's mode, without rebuilding a mode that is already shown.
void TripMainForm::showPlanViewMode() {
    const ProjectSettings& p = appState_.project;
    if (p.PlanViewMode == 2 && Chart7->isHidden()) {
        PseudoSection2d4->hide();
        Chart7->show();
    } else if (p.PlanViewMode == 1 && (!Chart7->isHidden() || PseudoSection2d4->data().FillContours)) {
        PseudoSection2d4->data().FillContours = false;
        PseudoSection2d4->data().ColorByValue = true;
        PseudoSection2d4->PointSeries->pointerSize = p.MapPointSize;
        PseudoSection2d4->PointSeries->setVisible(true);
        Chart7->hide();
        PseudoSection2d4->show();
    } else if (p.PlanViewMode == 0 && (!Chart7->isHidden() || !PseudoSection2d4->data().FillContours)) {
        PseudoSection2d4->data().FillContours = true;
        PseudoSection2d4->data().ColorByValue = false;
        PseudoSection2d4->PointSeries->pointerSize = 2;
        Chart7->hide();
        PseudoSection2d4->show();
    }
}

void TripMainForm::restoreDataViews() {
    ProjectSettings& p = appState_.project;
    showPlanViewMode();
    // The refills must not overwrite the stored line, level and channel.
    const int line = p.ActiveLineIndex;
    const int channel = p.ActiveChannelIndex;
    setcombolevels();
    setchannels();
    FillLineCombo();
    p.ActiveLineIndex = line;
    {
        const QSignalBlocker block1(ComboBox1), block2(ComboBox2), block3(ComboBox3);
        ComboBox2->setCurrentIndex(p.ActiveLevel);
        ComboBox1->setCurrentIndex(line);
        if (ComboBox3->count() > channel) ComboBox3->setCurrentIndex(channel);
    }
    p.ActiveChannelIndex = appState_.form.CurrentChannel = channel;

    Chart7->setView(p.PseudoSection3DRotation, p.PseudoSection3DElevation);
    Chart7->setZoomAndPointerSize(p.PseudoSection3DZoom, p.PseudoSection3DPointSize);

    // The stored looks of the point series and axes.
    applySeriesStyle(*PointSeries1, p.PointSeries1Style);
    applySeriesStyle(*LineSeries1, p.LineSeries1Style, true);
    applySeriesStyle(*PseudoSection2d1->PointSeries, p.DataSection1PointStyle);
    applySeriesStyle(*PseudoSection2d2->PointSeries, p.DataSection2PointStyle);
    applyAxisStyle(PseudoSection2d4->yAxis, p.PlanAxisStyles[0]);
    applyAxisStyle(PseudoSection2d4->xAxis, p.PlanAxisStyles[1]);
    applyAxisStyle(TModelSection2d1->yAxis, p.ModelSectionAxisStyles[0]);
    applyAxisStyle(TModelSection2d1->xAxis, p.ModelSectionAxisStyles[1]);
}

void TripMainForm::storeDataViews() {
    ProjectSettings& p = appState_.project;
    if (p.PlanViewMode == 1) p.MapPointSize = PseudoSection2d4->PointSeries->pointerSize;
    p.PseudoSection3DZoom = Chart7->zoom();
    p.PseudoSection3DPointSize = Chart7->pointerSize();
    p.PseudoSection3DRotation = Chart7->azimuth();
    p.PseudoSection3DElevation = Chart7->elevation();
}

} // namespace qv
