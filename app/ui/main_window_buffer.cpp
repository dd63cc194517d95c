// The stored models side by side, the picture series of the 3D view and the printout of the two
// sections: "Open" of the "Buffer" menu, "Save slides", "Save rotations" and the video's turning
// view of "Import/Export", and "Print preview" of "File".
#include "app/ui/main_window.h"

#include "app/model_pictures.h"
#include "app/ui/buffer_sections_dialog.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/picture_file.h"
#include "charts/ui/pseudo_section_2d.h"
#include "view3d/model_planes.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

/// The shown parameter's name as a chart caption ("Resistivity").
QString parameterCaption(const ModelState& m, int p) {
    // Only the first letter is raised, the rest of the name stays as stored. The emptiness test
    // guards name[0], which an empty name does not have.
    QString name = QString::fromStdString(m.ParamLongName[p]);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

/// Draws `chart` stretched over `place` on the painter's page.
void printChart(QCustomPlot& chart, QCPPainter& painter, const PageRect& place) {
    // The chart is drawn at its widget size and the painter is scaled to fit, each axis on its
    // own: a chart of 800 by 400 on a place of 1600 by 1200 is stretched 2 times across and 3
    // times down. The lower bound of 1 keeps a chart without size from dividing by zero. The
    // painter's state is saved and restored so that the next chart on the page starts unscaled.
    const int w = std::max(1, chart.width()), h = std::max(1, chart.height());
    painter.save();
    painter.translate(place.left, place.top);
    painter.scale(place.width / w, place.height / h);
    chart.toPainter(&painter, w, h);
    painter.restore();
}

} // namespace

// The actions are inserted before entries that already stand in the menus, so the menus and these
// anchor entries must exist before this is called.
void TripMainForm::createBufferCommands() {
    Open1 = new QAction("Open", Buffer1);
    Open1->setObjectName("Open1");
    // Between the separator and "Only current ".
    Buffer1->insertAction(Onlycurrent1, Open1);
    connect(Open1, &QAction::triggered, this, &TripMainForm::Open1Click);

    Saverotations1 = new QAction("Save rotations", ImportExport1);
    Saverotations1->setObjectName("Saverotations1");
    Saveslides1 = new QAction("Save slides", ImportExport1);
    Saveslides1->setObjectName("Saveslides1");
    // Beside "Create video", the other pictures of the 3D view.
    ImportExport1->insertActions(Outputsettings1, {Saverotations1, Saveslides1});
    connect(Saveslides1, &QAction::triggered, this, &TripMainForm::Saveslides1Click);
    connect(Saverotations1, &QAction::triggered, this, &TripMainForm::Saverotations1Click);

    Printpreview1 = new QAction("Print preview", File1);
    Printpreview1->setObjectName("Printpreview1");
    // A submenu is addressed through its menuAction, which puts the command just before the
    // Recent1 submenu.
    File1->insertAction(Recent1->menuAction(), Printpreview1);
    connect(Printpreview1, &QAction::triggered, this, &TripMainForm::Printpreview1Click);

    // "Only current " is a switch: it keeps the menu open.
    SetMenuTag(Onlycurrent1, KeepMenuOpenTag);
    SetMenuHint(Open1, "Shows the current plane of every stored model|side by side");
    SetMenuHint(Onlycurrent1, "Loading a stored model replaces|only the shown parameter");
    SetMenuHint(Saverotations1, "Saves eleven pictures of the 3D view|turning it by 18 degrees");
    SetMenuHint(Saveslides1, "Saves a picture of the 3D view|for every plane of the cut direction");
    SetMenuHint(Printpreview1, "Data section and model section|on one page");

    // An empty string covers both a cancelled dialog and a name for which fileChosenAs gives no
    // value. Both save commands then stop before they draw or change anything.
    savePictureDialog = [this](const QString& title) {
        const QString shown = QFileDialog::getSaveFileName(this, title, QString(), "Bitmap files (*.bmp);;All files (*)");
        return fileChosenAs(shown, title, FileUse::Write).value_or(QString());
    };

    // The timer is set up but not started here.
    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(VideoRotationMs);
    connect(Timer3, &QTimer::timeout, this, &TripMainForm::Timer3Timer);
}

void TripMainForm::Open1Click() { ShowBufferSections(); }

void TripMainForm::ShowBufferSections() {
    const ModelState& m = appState_.model;
    const int p = m.CurParam;
    // These checks keep the indexes below valid: p selects one of a slot's models, and a plane
    // needs a direction from 0 to 2 and a row that is not negative.
    if (m.ModelNodes.empty() || (p != 0 && p != 1) || m.PlaneDir < 0 || m.PlaneDir > 2 || m.PlaneRow < 0) return;
    // One set of nodes serves every chart, since the loop takes only slots whose model has the
    // same three dimensions as the current one.
    ararofcomplexM nodes;
    GetNodePlane(m.PlaneDir, m.PlaneRow, m.ModelNodes, nodes);
    const TTModelSection2d& section = *TModelSection2d1;
    const ModelSectionData& look = section.data();
    const ChartAxisTicker& leftLabels = chartTicker(section.yAxis);
    std::size_t shown = 0;
    for (const ModelSlot& slot : appState_.project.ModelSlots) {
        // A slot stored on a mesh of other dimensions has no plane here.
        if (slot.filled.empty() || slot.models[p].empty() || !SameShape3(slot.models[p], m.ParamModel[p])) continue;
        // Charts are filled from the front without gaps, because shown advances only for slots
        // that passed the test: if only slots 1 and 3 match, they land in sections 0 and 1.
        TPseudoSection2d& chart = *bufffrm_->sections[shown++];
        PseudoSectionData& d = chart.data();
        ararofdoubleM cells;
        GetPlaneDouble(m.PlaneDir, m.PlaneRow, slot.models[p], cells);
        d.GridNodes = nodes;
        SetChartTitle(chart, parameterCaption(m, p) + " contour-section");
        d.LogScale = look.ScaleMode == 1;
        d.FillPalette = look.Palette;
        // A slot holds one value per cell while the chart draws from the nodes, so the plane is
        // converted, with the parameter's logarithm flag passed along.
        d.GridValues = NodeValuesFromCells(cells, m.ParamLogValues[p] != 0);
        d.ColorBarTitle = m.ParamTitle[p];
        ChartAxisTicker& left = chartTicker(chart.yAxis);
        // Label factor, offset, direction and captions are taken from the model section, so that
        // positions read the same in both windows.
        left.LabelFactor = leftLabels.LabelFactor;
        left.LabelOffset = leftLabels.LabelOffset;
        chart.yAxis->setRangeReversed(section.yAxis->rangeReversed());
        chart.yAxis->setLabel(section.yAxis->label());
        chart.xAxis->setLabel(section.xAxis->label());
        d.GridMode = true;
        d.FixedLimits = false;
        chart.Rebuild(true);
        // The section's color limits are written after the rebuild, and the levels are computed
        // from them before the redraw. With one range for all charts, a color stands for the same
        // value in every stored model.
        d.UserMax = look.ColorMax;
        d.UserMin = look.ColorMin;
        d.ComputeLevels();
        chart.Redraw();
        chart.setVisible(true);
        chart.PointSeries->setVisible(false);
        // Without this stop a further matching slot would index past the end of sections.
        if (shown == bufffrm_->sections.size()) break;
    }
    if (shown > 0) bufffrm_->show();
}

// Draws the 3D view off-screen at its current size and writes it as picture n of the series. Both
// failures are told to the user here, so the callers only have to end their series on false;
// pictures already written stay.
bool TripMainForm::save3DPicture(const std::string& base, int n) {
    const QString file = fileNameFromNative(PictureSeriesName(base, n));
    QString reason;
    const QImage picture = Chart3->renderToImage(Chart3->width(), Chart3->height(), &reason);
    if (picture.isNull()) {
        prompts_->showMessage(QString("The 3D view could not be drawn for %1: %2").arg(shownFileName(file), reason));
        return false;
    }
    if (!WritePictureFile(picture, file, "BMP", nullptr)) {
        prompts_->showMessage(QString("Could not write the picture %1").arg(shownFileName(file)));
        return false;
    }
    return true;
}

void TripMainForm::Saveslides1Click() {
    ModelState& m = appState_.model;
    if (appState_.mesh.XYGrid.empty() || m.PlaneDir < 0 || m.PlaneDir > 2) return;
    const int count = SlideCount(m.ModelNodes, m.PlaneDir);
    if (count == 0) return;
    const QString chosen = savePictureDialog("Save slides");
    if (chosen.isEmpty()) return;
    const std::string base = PictureSeriesBase(nativeFileName(chosen));
    View3DState& view = appState_.view3d;
    const int dir = m.PlaneDir;
    // Both indexes are kept because the loop writes into the live model and view state.
    const int row = m.PlaneRow, cut = view.CutIndex[dir];
    // The pictures are drawn off-screen from the model state, so each plane is set before its
    // drawing; the section keeps showing the plane the user chose.
    for (int n = 0; n < count; ++n) {
        m.PlaneRow = n;
        if (view.SyncCut) view.CutIndex[dir] = n;
        // Leaves the loop but not the method, so that the plane and the cut are put back after a
        // failed picture too.
        if (!save3DPicture(base, n)) break;
    }
    m.PlaneRow = row;
    view.CutIndex[dir] = cut;
    Draw3DModel();
}

void TripMainForm::Saverotations1Click() {
    if (appState_.mesh.XYGrid.empty()) return;
    const QString chosen = savePictureDialog("Save rotations");
    if (chosen.isEmpty()) return;
    const std::string base = PictureSeriesBase(nativeFileName(chosen));
    const double rotation = Chart3->Rotation();
    for (int n = 0; n < RotationPictures; ++n) {
        // Each angle is counted from the starting rotation, so picture 0 shows the view as it
        // stands and no rounding adds up from step to step. With the eleven pictures and 18
        // degrees of the menu hint, the last one is turned by 10 * 18 = 180 degrees.
        Chart3->SetRotation(rotation + n * RotationStep);
        if (!save3DPicture(base, n)) break;
    }
    Chart3->SetRotation(rotation);
    Draw3DModel();
}

void TripMainForm::Timer3Timer() {
    // The next angle comes from the chart's current one, so the turn goes on from wherever the
    // view stands.
    Chart3->SetRotation(NextVideoRotation(Chart3->Rotation()));
    Draw3DModel();
}

void TripMainForm::Printpreview1Click() {
    if (appState_.mesh.XYGrid.empty()) return;
    TTModelSection2d& section = *TModelSection2d1;
    // Put back however the preview ends (closed, printed, or left by an exception).
    struct Restore {
        // The order of the members matters: the two flags are initialized through the references,
        // which must be bound before them.
        TTModelSection2d& section;
        TPseudoSection2d& data;
        bool editingSuspended = section.data().EditingSuspended;
        bool legend = data.legend->visible();
        ~Restore() {
            section.data().EditingSuspended = editingSuspended;
            data.legend->setVisible(legend);
            data.replot(QCustomPlot::rpQueuedReplot);
            section.replot(QCustomPlot::rpQueuedReplot);
        }
    } restore{section, *PseudoSection2d1};
    // Changed only after the guard has read the old values; the other way round it would restore
    // the preview's settings.
    section.data().EditingSuspended = true;
    PseudoSection2d1->legend->setVisible(false);

    QPrinter printer;
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName("PrintPreview");
    dialog.setWindowTitle("Print preview");
    // The preview can ask for its page repeatedly, for example after a change of the page setup,
    // and asks again for printing. The handler therefore keeps nothing between calls and draws
    // both charts anew on whatever printer it is given.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &section](QPrinter* target) {
        QCPPainter painter(target);
        // The printable area is measured in pixels at the target's own resolution, so both places
        // follow the paper, its orientation and its margins.
        const QRectF page = target->pageLayout().paintRectPixels(target->resolution());
        printChart(*PseudoSection2d1, painter, DataSectionOnPage(page.width(), page.height()));
        printChart(section, painter, ModelSectionOnPage(page.width(), page.height()));
    });
    dialog.exec();
}

} // namespace qv
