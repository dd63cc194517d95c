// Models brought in from files: ".mod2d" sections and ".mod3d" models or point lists onto the
// current mesh, a ".mod3d" with its own new mesh, 2D models shown in model windows of their own,
// the smoothing of the shown parameter from the 3D settings' popup, and the "2D to 3D converter"
// of "Collect from 2D".
#include "app/ui/main_window.h"
#include "app/model_results.h"
#include "import/importer_common.h"

#include "app/ui/menu_items.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/survey_layout_window.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/chart_point_series.h"
#include "common/atomic_file.h"
#include "core/geometric_factors.h"
#include "export/mod3d_new_mesh.h"
#include "export/model_smoothing.h"
#include "export/ui/line_to_3d_converter_dialog.h"
#include "export/ui/mod2d_placement_dialog.h"
#include "export/ui/model_windows_ui.h"
#include "export/ui/smooth_raster_model_dialog.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "platform/file_names.h"
#include "view3d/model_data.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace qv {

// Sets up the file and placement dialogs, the import menu items, the smoothing form and the 2D to
// 3D converter with its preview window. The 3D settings window, the line preview window and the
// pipeline UI are used directly, so they must exist by now.
void TripMainForm::createModelImportCommands() {
    // An empty list means that the user gave up, and callers stop on it. filterIndex is written
    // only after the dialog was accepted; it is the position of the chosen filter in the caller's
    // list, which Importmod3d1Click uses to pick the kind of import.
    modelOpenDialog = [this](const QString& title, const QStringList& filters, bool multiple, int& filterIndex) {
        QFileDialog dialog(this, title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog.setNameFilters(filters);
        if (dialog.exec() != QDialog::Accepted) return QStringList();
        filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
        QStringList files;
        for (const QString& shown : dialog.selectedFiles()) {
            const std::optional<QString> file = fileChosenAs(shown, title);
            // One file without a result from fileChosenAs cancels the whole choice, including the
            // files already collected.
            if (!file) return QStringList();
            files << *file;
        }
        return files;
    };
    placementDialog_ = std::make_unique<Mod2dPlacementDialog>(this);
    // The placement comes in as the proposal shown in the dialog and is overwritten only on
    // acceptance. After a cancel the caller's values are unchanged.
    askMod2dPlacement = [this](const QString& file, Mod2dPlacement& placement) {
        placementDialog_->setPlacement(file, placement);
        if (placementDialog_->exec() != QDialog::Accepted) return false;
        placement = placementDialog_->placement();
        return true;
    };

    QAction* mod3d = AddMenuItem(ImportExport1, "Build-in mod3d", "Importmod3d1");
    QAction* mod2d = AddMenuItem(ImportExport1, "Build-in mod2d's", "Importmod2d1");
    QAction* plot = AddMenuItem(ImportExport1, "Plot MOD2D model", "Load2Dmodel1");
    connect(mod3d, &QAction::triggered, this, &TripMainForm::Importmod3d1Click);
    connect(mod2d, &QAction::triggered, this, &TripMainForm::Importmod2d1Click);
    connect(plot, &QAction::triggered, this, &TripMainForm::Load2Dmodel1Click);

    smoothfrm_ = std::make_unique<Tsmoothfrm>(this);
    smoothfrm_->ShowMessage = [this](const QString& text) { prompts_->showMessage(text); };
    // The item already belongs to the popup of the 3D settings window and is found by its object
    // name; here it is enabled and gets its handler.
    if (auto* smooth = frm3dset_->pm1->findChild<QAction*>("Smoothraster1")) {
        smooth->setToolTip("Rasterised (blocky) model can be used for Blocks inversion");
        smooth->setEnabled(true);
        connect(smooth, &QAction::triggered, this, &TripMainForm::Smoothraster1Click);
    }

    lineto3d_ = std::make_unique<Tlineto3d>(this);
    // The callbacks below keep this reference, so the preview window must stay the same object for
    // as long as they can be called.
    Tfrm2dlines& preview = *frm2dlines_;
    lineto3d_->PreviewShow = [&preview] {
        preview.move(10, 10);
        preview.show();
    };
    // Series2 holds the line being placed now and is refilled on each change, while Series1
    // collects the lines already kept.
    lineto3d_->PreviewLine = [&preview](const arofcomplexM& points) {
        preview.Series2->clear();
        for (const complex& p : points) preview.Series2->addPoint(p.re, p.im);
        preview.redraw();
    };
    // Moves the current line to the kept ones: after three kept lines of 10 points each, Series1
    // holds 30 points and Series2 is empty.
    lineto3d_->PreviewKeep = [&preview] {
        for (int n = 0; n < preview.Series2->count(); ++n)
            preview.Series1->addPoint(preview.Series2->point(n).x, preview.Series2->point(n).y);
        preview.Series2->clear();
        preview.redraw();
    };
    pipelineUi_->onPlaceLine = [this](LinePlacementDialog& dialog) { lineto3d_->Run(dialog); };
    pipelineUi_->onClearLayoutPreview = [&preview] {
        preview.Series1->clear();
        preview.Series2->clear();
    };
    pipelineUi_->onCloseLayoutPreview = [&preview] { preview.hide(); };
}

// Reads the file's bytes into text as they are, without decoding. On failure the user is told
// here, text is left unchanged, and the caller only has to stop.
bool TripMainForm::readImportFile(const QString& path, std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string message;
    if (!readSavedFile(nativeFileName(path), bytes, &message)) {
        prompts_->showMessage(QString::fromStdString(message));
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// True means the reader failed and the user has been told; an empty reason means no failure.
// Callers pass in what ReaderFailure returns after running the reader.
bool TripMainForm::readerFailed(const QString& path, const std::string& why) {
    if (why.empty()) return false;
    prompts_->showMessage(QString::fromStdString(importRefusal(shownBaseName(path).toStdString(), why)));
    return true;
}

// A file can fail in two ways: ReaderFailure reports a reason, or the reader finishes and returns
// false with its own message. Either way one message is shown and false is returned, so callers
// add none of their own.
bool TripMainForm::readModelFileFor(const QString& path, ModelFileKind kind, ModelFile& file) {
    std::string text, message;
    if (!readImportFile(path, text)) return false;
    bool read = false;
    if (readerFailed(path, ReaderFailure([&] {
            read = ReadModelFile(text, kind, shownBaseName(path).toStdString(), file, message);
        })))
        return false;
    if (!read) {
        prompts_->showMessage(QString::fromStdString(message));
        return false;
    }
    return true;
}

// Finds the file's block for parameter p by the parameter's short name. A block without values
// counts as missing: the user is told and -1 is returned.
int TripMainForm::importedBlock(const QString& path, const ModelFile& file, int p) {
    const std::string& name = appState_.model.ParamShortName[p];
    const int block = FindModelFileParam(file, name);
    if (block >= 0 && !file.params[static_cast<std::size_t>(block)].values.empty()) return block;
    prompts_->showMessage(
        QString("%1 holds no \"%2\" values.").arg(shownBaseName(path), QString::fromStdString(name)));
    return -1;
}

// The end of every import by points. If the placement is refused, the reason is shown and neither
// the views nor the results are touched.
void TripMainForm::placeImportedPoints(const ModelImportPoints& points, int p) {
    const PlaceResult r = PlaceImportedModel(points, p, appState_.model);
    if (!r.placed) {
        prompts_->showMessage(QString::fromStdString(r.message));
        return;
    }
    importedModelShown();
}

// With replaced false, only the colour ranges and the views are refreshed; the results and the
// project's changed mark stay as they were. The ranges are taken before the plane and the 3D model
// are drawn, so that both use the new ones.
void TripMainForm::importedModelShown(bool replaced) {
    if (replaced) ReconcileResults();
    AutoColorRangeAll(appState_.model);
    // The section still shows the plane from before: it is reloaded, not stored over the import.
    showModelPlane();
    Draw3DModel();
    if (replaced) MarkProjectChanged();
}

void TripMainForm::Importmod2d1Click() {
    ModelState& m = appState_.model;
    // A running calculation must not have its model changed, and the points need a mesh and model
    // nodes to be placed on.
    if (CalculationRunning() || appState_.mesh.XYGrid.empty() || m.ModelNodes.empty()) return;
    int filter = 0;
    const QStringList files = modelOpenDialog("Build-in mod2d's", {"MOD2D files (*.mod2d)"}, true, filter);
    if (files.isEmpty()) return;
    const int p = m.CurParam == ParamIp ? ParamIp : ParamResistivity;
    // The points of all chosen sections are collected here and placed in one go at the end, so
    // that no section overwrites what an earlier one put into the model.
    ModelImportPoints points;
    bool placed = false;
    for (const QString& path : files) {
        ModelFile file;
        // An unreadable file, one without values for the parameter, or a cancelled placement skips
        // only that file; the loop goes on with the others.
        if (!readModelFileFor(path, ModelFileKind::Mod2d, file)) continue;
        const int block = importedBlock(path, file, p);
        if (block < 0) continue;
        Mod2dPlacement placement = ProposedMod2dPlacement(file);
        if (!askMod2dPlacement(path, placement)) continue;
        // Tells two empty outcomes apart. If a placement was confirmed and still no point came in,
        // the plan extent is the cause and the user is told; if every file was skipped, no further
        // message is due.
        placed = true;
        AppendMod2dPoints(file, block, placement, m.ParamLogValues[p] != 0, appState_.mesh.ExtendedMeshNodes,
                          appState_.view3d.ModelBounds, points);
    }
    if (points.empty()) {
        if (placed)
            prompts_->showMessage("No node of the sections lies inside the model's plan extent; \"Use all points\" "
                                  "takes them all.");
        return;
    }
    placeImportedPoints(points, p);
}

void TripMainForm::Importmod3d1Click() {
    AppState& s = appState_;
    ModelState& m = s.model;
    if (CalculationRunning() || s.mesh.XYGrid.empty() || m.ModelNodes.empty()) return;
    int filter = 0;
    const QStringList files = modelOpenDialog(
        "Build-in mod3d", {"MOD3D model files (*.mod3d)", "MOD3D mesh&mod files (*.mod3d)", "XYZV model files (*)"},
        false, filter);
    if (files.isEmpty()) return;
    const QString path = files.front();
    const int p = m.CurParam == ParamIp ? ParamIp : ParamResistivity;

    // The filter decides the import: 1 takes the file's own mesh, 2 reads a list of points, and
    // any other value puts the file's values on the present mesh.
    if (filter == 1) {
        ModelFile file;
        if (!readModelFileFor(path, ModelFileKind::Mod3d, file)) return;
        std::string message;
        // A refusal ends the import before any of the refresh steps below, which assume that the
        // new mesh is in place.
        if (!BuildMeshFromMod3d(file, *meshConstructor_, m, s.view3d, message)) {
            prompts_->showMessage(shownBaseName(path) + ": " + QString::fromStdString(message));
            return;
        }
        static_cast<MeshConstructorView&>(*mshfrm_).controlsChanged();
        modePasses3d_->ResetCellCentres();
        ModelSetupFlags flags{s.form.MeshForMNOnly, s.project.ObservedPresent, s.form.DataDisplayMode};
        PrepareModelAfterLoad(s, flags);
        ComputeMeshBounds(m, s.view3d, Chart3);
        // The section holds a plane of the old mesh: the shown parameter is shown anew.
        const int shown = m.CurParam;
        // -1 leaves no parameter current while ShowParamPlane runs; shown keeps the index to pass
        // to it. SwitchParameterView comes after it because it reads CurParam again.
        m.CurParam = -1;
        ShowParamPlane(shown);
        SwitchParameterView(m.CurParam);
        Draw3DModel();
        ComputeGeometricFactors(s.survey, false, pipelineUi_->surveyUi());
        // Nothing was calculated on the file's mesh.
        DropResults({});
        MarkProjectChanged();
        return;
    }

    ModelImportPoints points;
    if (filter == 2) {
        std::string text;
        if (!readImportFile(path, text)) return;
        if (readerFailed(path, ReaderFailure([&] { ReadXyzvPoints(text, points); }))) return;
        // A list with fewer than MinXyzvPoints points is refused, and the message gives the number
        // that was read.
        if (points.size() < MinXyzvPoints) {
            prompts_->showMessage(QString("%1 holds %2 lines of four numbers: too few points to interpolate.")
                                      .arg(shownBaseName(path))
                                      .arg(points.size()));
            // Nothing is placed, yet the ranges and the plane are taken from the model again, as
            // after every import into the mesh.
            importedModelShown(false);
            return;
        }
    } else {
        ModelFile file;
        if (!readModelFileFor(path, ModelFileKind::Mod3d, file)) return;
        const int block = importedBlock(path, file, p);
        if (block < 0) return;
        // The question comes up only when the file's dimensions fit the model. Yes copies the
        // cells directly, without interpolation; No goes on as for a file that does not fit and
        // places its values as points.
        if (Mod3dFitsModel(file, m) && prompts_->askYesNo("Dimensions fits, buid in as is?")) {
            m.ParamModel[p] = Mod3dCells(file, block);
            m.ParamOrigin[p] = ModelOrigin::Imported;
            importedModelShown();
            return;
        }
        Mod3dPoints(file, block, m.ParamLogValues[p] != 0, points);
    }
    placeImportedPoints(points, p);
}

// Shows the file in windows of its own and leaves the current model alone, so it asks for no mesh
// and also works during a calculation. Of the model it uses only the IP unit factor.
void TripMainForm::Load2Dmodel1Click() {
    int filter = 0;
    const QStringList files = modelOpenDialog("Plot MOD2D model", {"Import model (*.mod2d *.lay)"}, false, filter);
    if (files.isEmpty()) return;
    const QString path = files.front();
    const std::string title = shownBaseName(path).toStdString();
    const double ipScale = appState_.model.ParamUnitFactor[ParamIp];
    std::vector<ModelWindowView> views;
    // The suffix is compared in lower case, so "LAY" counts as a layer file too. Every other
    // suffix is read as ".mod2d".
    if (QFileInfo(path).suffix().toLower().contains("lay")) {
        std::string text, message;
        LayFile lay;
        if (!readImportFile(path, text)) return;
        bool read = false;
        if (readerFailed(path, ReaderFailure([&] { read = ReadLayFile(text, title, lay, message); }))) return;
        if (!read) {
            prompts_->showMessage(QString::fromStdString(message));
            return;
        }
        views = LayWindows(lay, title, ipScale);
    } else {
        ModelFile file;
        if (!readModelFileFor(path, ModelFileKind::Mod2d, file)) return;
        views = Mod2dWindows(file, title, ipScale);
    }
    ShowModelWindows(views, *TModelSection2d1, this);
}

void TripMainForm::Smoothraster1Click() {
    ModelState& m = appState_.model;
    // Only a stored parameter can be smoothed, so nothing happens while a derived one is shown.
    if (m.ModelNodes.empty() || (m.CurParam != 0 && m.CurParam != 1) || m.DerivedParam != -1) return;
    // Puts the shown plane back into the model before it is copied, so that edits on the section
    // are part of both the smoothing and the saved copy.
    storeModelPlane();
    const int p = m.CurParam;
    Tsmoothfrm& w = *smoothfrm_;
    w.LogParam = m.ParamIsLog[p] != 0;
    // Checked before the form opens: a model that does not suit a logarithmic parameter is refused
    // with the reason, and nothing has changed.
    const std::string problem = LogModelProblem(m.ParamModel[p], w.LogParam);
    if (!problem.empty()) {
        prompts_->showMessage(QString::fromStdString(problem));
        return;
    }
    w.SavedModel = m.ParamModel[p];
    // The form works on the live model through this pointer, and RefreshSlice shows each result.
    // SavedModel holds the values from before, for the way back. The pointer is cleared as soon as
    // the form closes, so that it cannot be used later on a model that has since been replaced.
    w.Target = &m.ParamModel[p];
    w.RefreshSlice = [this] {
        showModelPlane();
        Draw3DModel();
    };
    w.exec();
    w.Target = nullptr;
    if (w.result() == QDialog::Accepted) {
        MarkProjectChanged();
        return;
    }
    // Anything but acceptance restores the saved values; the section and the 3D view are then
    // refreshed, since they may still show a trial result.
    m.ParamModel[p] = w.SavedModel;
    w.RefreshSlice();
}

} // namespace qv
