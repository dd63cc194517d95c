// The multi-channel plot window: created once with the main window, shown by "Time lapse" ->
// "Channel plot" beside it, fed by the data picks and by its own steps and edits.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/model_results.h"
#include "core/channels.h"
#include "qc/ui/channel_plot_window.h"

#include <QComboBox>

#include <functional>

namespace qv {

namespace {

/// The window's questions answered by the main window's members.
class FunctionChannelPlotHost : public ChannelPlotHost {
public:
    // Calling an empty std::function throws, so all six must be assigned before the window uses
    // the host.
    std::function<void(int, int, bool)> plot;
    std::function<void(int, int)> stepped;
    std::function<int()> channel;
    std::function<void()> reload, redraw, edited;

    void plotChannelCurves(int source, int datum, bool push) override { plot(source, datum, push); }
    void datumStepped(int source, int datum) override { stepped(source, datum); }
    int activeChannel() const override { return channel(); }
    void reloadChannel() override { reload(); }
    void redrawData() override { redraw(); }
    void dataEdited() override { edited(); }
};

// Turns a channel curve into the form the window draws. Source and datum are written into every
// point as well, so that a single point still names the reading it belongs to.
DecayCurvePlot curvePlot(const ChannelCurve& curve, int source, int datum) {
    DecayCurvePlot plot;
    plot.bottomCaption = curve.bottomCaption;
    plot.leftCaption = curve.leftCaption;
    plot.title = curve.title;
    plot.seriesTitle = curve.seriesTitle;
    plot.leftMultiplier = curve.leftMultiplier;
    plot.bottomLog = curve.bottomLog;
    plot.frequency = curve.frequency;
    plot.errorBars = curve.errorBars;
    for (const ChannelCurve::Point& p : curve.points) {
        // The three lists grow together: entry i of lower and upper holds the bounds of point i.
        plot.points.push_back({p.x, p.y, source, datum, p.channel});
        plot.lower.push_back(p.lower);
        plot.upper.push_back(p.upper);
    }
    return plot;
}

} // namespace

void TripMainForm::createChannelPlotWindow() {
    auto host = std::make_unique<FunctionChannelPlotHost>();
    host->plot = [this](int source, int datum, bool push) { PlotChannelCurves(source, datum, push); };
    host->stepped = [this](int source, int datum) { PickDatum(source, datum); };
    // The combo box is read on each call, so the window gets the channel selected at that moment
    // and not the one at creation.
    host->channel = [this] { return ComboBox3->currentIndex(); };
    host->reload = [this] { LoadChannel(appState_.survey, appState_.model, ComboBox3->currentIndex()); };
    host->redraw = [this] {
        DrawDataSections(true);
        DrawDataSections(false);
        DrawDataPlan();
    };
    host->edited = [this] {
        MarkProjectChanged();
        DropResults({-1, -1, true});
    };
    // The host has to be in its member before the next line, which builds the window from
    // *decfrmHost_; the local pointer is empty after the move.
    decfrmHost_ = std::move(host);
    decfrm_ = std::make_unique<Tdecfrm>(appState_.survey, *decfrmHost_, this);

    // The hooks use decfrm_ without a null check, so they are set only once the window exists.
    pickHooks.channelPlotVisible = [this] { return decfrm_->isVisible(); };
    pickHooks.showChannelPlot = [this] {
        decfrm_->show();
        // Brings a window that is already open but covered to the front, which show() alone does
        // not do.
        decfrm_->raise();
    };
    pickHooks.hideChannelPlot = [this] { decfrm_->hide(); };
    pickHooks.drawChannelCurve = [this](const ChannelCurve& curve, int source, int datum, bool push) {
        decfrm_->ShowCurve(curvePlot(curve, source, datum), source, datum, push);
    };
}

// Snapshots of the survey before could name data the new one does not have.
void TripMainForm::channelPlotSurveyOpened() {
    // Before the window is created there is nothing to clear, so an early call simply returns.
    if (!decfrm_) return;
    decfrm_->hide();
    decfrm_->Reset();
}

} // namespace qv
