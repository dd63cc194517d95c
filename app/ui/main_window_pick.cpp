// Picking on the data charts: while the mouse button is held on a datum its electrodes are marked
// on the plan and the first section pane, the data table and the channel plot follow the pick;
// the plan shows the active line's electrodes and the trace of the model cut; the status bar shows
// the charts' cursor texts; settings changed on one section pane are copied to the other.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/projection_chart.h"

#include <QLabel>

namespace qv {

// The datum is checked before the old marks are cleared, so an invalid one leaves the marks on the
// charts as they were. PickDatum and MarkDatum both draw through here.
void TripMainForm::showPickMarks(int source, int datum) {
    const DatumMarks marks = MarksOfDatum(appState_.survey, source, datum, appState_.project.ActiveLineIndex);
    if (!marks.valid) return;
    clearPickMarks();
    // Marks flagged as current are red and the others blue, on the plan and on the section alike.
    for (const DatumMarks::Mark& m : marks.plan)
        PseudoSection2d4->MarkSeries->addPoint(m.x, m.y, {}, m.current ? QColor(Qt::red) : QColor(Qt::blue));
    // The lower bound of the range is the smallest axis value, which lies at the upper edge of the
    // pane when the axis is reversed.
    const double top = PseudoSection2d1->yAxis->range().lower;
    // sectionX and sectionCurrent run in parallel: entry k of one belongs to entry k of the other.
    for (std::size_t k = 0; k < marks.sectionX.size(); ++k)
        PseudoSection2d1->MarkSeries->addPoint(marks.sectionX[k], top, {},
                                               marks.sectionCurrent[k] ? QColor(Qt::red) : QColor(Qt::blue));
    for (TPseudoSection2d* chart : {PseudoSection2d4, PseudoSection2d1}) ChartRepaint::requestReplot(chart);
}

// Clears the second section pane as well, although showPickMarks draws nothing there. Each chart
// is asked to replot, so the cleared marks also vanish from the screen.
void TripMainForm::clearPickMarks() {
    for (TPseudoSection2d* chart : {PseudoSection2d4, PseudoSection2d1, PseudoSection2d2}) {
        chart->MarkSeries->clear();
        ChartRepaint::requestReplot(chart);
    }
}

// A pick names (source, datum) of the survey the chart was filled from; a stale pick that lies
// outside the survey changes nothing.
void TripMainForm::OnSectionPointClick(TPseudoSection2d& chart) {
    // -1 in the first key means that no datum was hit.
    if (chart.ClickedKey1 == -1) return;
    PickDatum(chart.ClickedKey1, chart.ClickedKey2);
}

// Carries one pick to everything that follows it: table row, marks, channel plot and 3D view. An
// invalid datum returns before any of these or PickedDatum is touched.
void TripMainForm::PickDatum(int source, int datum) {
    const DatumMarks marks = MarksOfDatum(appState_.survey, source, datum, appState_.project.ActiveLineIndex);
    if (!marks.valid) return;
    // The hooks may be unset, so each is tested before it is called; a hidden table is not asked
    // to select a row.
    if (pickHooks.dataTableVisible && pickHooks.dataTableVisible() && pickHooks.selectDataTableRow)
        pickHooks.selectDataTableRow(source, datum);
    // Remembered for Channelplot1Click, which plots this datum later even if the plot is hidden
    // now.
    PickedDatum = {source, datum};
    showPickMarks(source, datum);
    if (pickHooks.channelPlotVisible && pickHooks.channelPlotVisible()) PlotChannelCurves(source, datum, true);
    // Stored whether or not the 3D view is redrawn now; with the switch below off, the next
    // drawing finds the new electrodes.
    appState_.view3d.PickedDatumElectrodes = marks.electrodes;
    if (appState_.project.View3D.switches142[2]) Draw3DModel();
}

// Marks the electrodes without making the datum the pick: PickedDatum, the table and the channel
// plot stay as they are. An x of -1 stands for no datum.
void TripMainForm::MarkDatum(QPoint datum) {
    if (datum.x() == -1) return;
    showPickMarks(datum.x(), datum.y());
}

// Ends the marking when the button is released. PickedDatum is kept, so the channel plot command
// still opens on the datum picked last.
void TripMainForm::OnSectionClearPick(TPseudoSection2d& chart) {
    if (chart.ClickedKey1 == -1) return;
    clearPickMarks();
    // Four entries of -1 mean that no electrodes are picked, the counterpart of what PickDatum
    // stores.
    appState_.view3d.PickedDatumElectrodes = {-1, -1, -1, -1};
    if (appState_.project.View3D.switches142[2]) Draw3DModel();
}

// readoutChart_ records whose cursor texts the status bar holds at the moment;
// ShowModelSectionStatus sets it for the model section in the same way.
void TripMainForm::ShowSectionStatus(TPseudoSection2d& chart) {
    readoutChart_ = &chart;
    StatusPanel(1)->setText(chart.CursorText);
    StatusPanel(3)->setText(chart.CursorValueText);
}

void TripMainForm::ShowModelSectionStatus() {
    readoutChart_ = TModelSection2d1;
    const ModelSectionData& d = TModelSection2d1->data();
    StatusPanel(1)->setText(QString::fromStdString(d.PositionText));
    StatusPanel(3)->setText(QString::fromStdString(d.ValueText));
    StatusPanel(4)->setText(QString::fromStdString(d.ToolText));
}

// The markers belong to the active line and are stored in the view state, where
// DrawElectrodeLayout reads them; a change of line needs them rebuilt before the layout is drawn.
void TripMainForm::BuildElectrodeMarkers() {
    appState_.view3d.ElectrodeMarkers3D =
        qv::BuildElectrodeMarkers(appState_.survey, ActiveLineId(appState_.survey, appState_.project.ActiveLineIndex));
}

// Redraws the plan's electrode points and the trace of the model cut from one layout, then
// recolours the electrodes of the 3D pseudo-section when that chart is in use.
void TripMainForm::DrawElectrodeLayout() {
    const ElectrodeLayout layout = BuildElectrodeLayout(appState_.survey, appState_.model, appState_.project.ActiveLineIndex,
                                                        PseudoSection2d4->data().DisplayMode, appState_.view3d.ElectrodeMarkers3D);
    PointSeries1->clear();
    // At most one point carries the label. The index is compared as a signed number, so a labelled
    // value of -1 matches no point.
    for (std::size_t i = 0; i < layout.electrodes.size(); ++i)
        PointSeries1->addPoint(layout.electrodes[i].re, layout.electrodes[i].im,
                               static_cast<int>(i) == layout.labelled ? QString::fromStdString(layout.label) : QString(),
                               Qt::red);
    LineSeries1->clear();
    for (const complex& p : layout.trace) LineSeries1->addPoint(p.re, p.im);
    ChartRepaint::requestReplot(PseudoSection2d4);

    // The electrodes lead the 3D pseudo-section's points: recoloured for the new line.
    const SurveyState& survey = appState_.survey;
    // Fewer points than electrodes means the chart does not hold this survey's electrodes, and the
    // loop below would run past the end of its points.
    if (Chart7->isHidden() || !appState_.project.View3D.switches142[2] || Chart7->points().size() < survey.Electrodes.size())
        return;
    // The points are copied, recoloured and handed back as a whole; the data points behind the
    // electrodes keep their colours.
    std::vector<ProjectionChart::Point> points = Chart7->points();
    // An electrode's lineIndex is compared with the line's id, not with its position in the list
    // of lines.
    const std::int32_t lineId = ActiveLineId(survey, appState_.project.ActiveLineIndex);
    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i)
        points[i].color = survey.Electrodes[i].lineIndex == lineId ? QColor(Qt::red) : QColor(Qt::black);
    Chart7->setPoints(std::move(points));
}

// Another plane moves the trace of the cut, so the layout is built again each time a plane is
// shown.
void TripMainForm::OnPlaneShown() { DrawElectrodeLayout(); }

// Draws nothing with fewer than two channels, without a source, or while the plot is hidden or its
// hooks are unset. pushUndo is handed through to the drawing hook.
void TripMainForm::PlotChannelCurves(int source, int datum, bool pushUndo) {
    if (appState_.survey.Channels.size() < 2 || source < 0) return;
    if (!pickHooks.channelPlotVisible || !pickHooks.channelPlotVisible() || !pickHooks.drawChannelCurve) return;
    const ChannelCurve curve = qv::PlotChannelCurves(appState_.survey, source, datum, appState_.form.IPUnitFactors[1],
                                                     appState_.project.ShowErrorGates);
    if (curve.plotted) pickHooks.drawChannelCurve(curve, source, datum, pushUndo);
}

void TripMainForm::Channelplot1Click() {
    // Without an earlier pick the plot starts with the first datum of the first source.
    if (PickedDatum[0] == -1 || PickedDatum[1] == -1) PickedDatum = {0, 0};
    PlotChannelCurves(PickedDatum[0], PickedDatum[1], true);
    if (pickHooks.showChannelPlot) pickHooks.showChannelPlot();
    // PlotChannelCurves does nothing while the plot is hidden, so a plot that was opened just now
    // gets its curves from this second call.
    PlotChannelCurves(PickedDatum[0], PickedDatum[1], true);
}

// The sender may be a chart, one of its axes or one of its series; the latter two are traced back
// to the chart they sit on. Any chart other than the two section panes is ignored.
void TripMainForm::SyncPseudoSections(QObject* sender) {
    // Set while CopyPaneSettings runs, so that changes it makes to the target do not start a copy
    // in the other direction.
    if (syncSuspended_) return;
    QObject* chart = sender;
    if (auto* axis = qobject_cast<QCPAxis*>(sender)) chart = axis->parentPlot();
    if (auto* series = qobject_cast<QCPAbstractPlottable*>(sender)) chart = series->parentPlot();
    if (chart != PseudoSection2d1 && chart != PseudoSection2d2) return;
    if (chart == PseudoSection2d1)
        CopyPaneSettings(*PseudoSection2d1, *PseudoSection2d2);
    else
        CopyPaneSettings(*PseudoSection2d2, *PseudoSection2d1);
}

void TripMainForm::CopyPaneSettings(TPseudoSection2d& source, TPseudoSection2d& target) {
    // The copy itself changes the target's axes, which must not copy back.
    syncSuspended_ = true;
    target.ColorBarFont = source.ColorBarFont;
    // The two lists must keep the same order, since entry k of the first is copied to entry k of
    // the second. The axis ranges are not copied, so each pane keeps its own zoom.
    const QCPAxis* from[] = {source.yAxis, source.yAxis2, source.xAxis2, source.xAxis};
    QCPAxis* to[] = {target.yAxis, target.yAxis2, target.xAxis2, target.xAxis};
    for (std::size_t k = 0; k < 4; ++k) {
        // The cast serves chartTicker, which wants a non-const axis; the source's ticker is only
        // read.
        ChartAxisTicker& ticker = chartTicker(const_cast<QCPAxis*>(from[k]));
        setAxisTransform(to[k], ticker.Transform);
        chartTicker(to[k]).LabelFactor = ticker.LabelFactor;
        to[k]->setRangeReversed(from[k]->rangeReversed());
        to[k]->setLabel(from[k]->label());
    }
    // Levels and colours only where both panes show the same quantity: observed and calculated.
    if (!abcBiSplit1Locked_ && appState_.project.DataSetShown == DataSetObserved) {
        target.data().ShowIsolines = source.data().ShowIsolines;
        target.data().ShowLine = source.data().ShowLine;
        target.data().Levels = source.data().Levels;
        target.SetSettingsText(source.data().GetSettingsText());
        // The colour lists are set after the settings text, so the source's own lists stand
        // whatever the text brought with it.
        target.data().FillColors = source.data().FillColors;
        target.data().LineColors = source.data().LineColors;
        target.PointSeries->pointerSize = source.PointSeries->pointerSize;
        target.PointSeries->setVisible(source.PointSeries->visible());
        // Without both observed and calculated data the copied settings wait in the target until
        // it is next drawn.
        if (appState_.project.ObservedPresent && appState_.project.ForwardDone) {
            target.Redraw();
            if (target.data().SmoothMode) target.ResetSmoothImage();
        }
    }
    // The lines above have no early return, so the flag is always cleared on the normal path; a
    // return added between would stop the syncing for good.
    syncSuspended_ = false;
    ChartRepaint::requestReplot(&target);
}

} // namespace qv
