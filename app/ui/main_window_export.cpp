// The model leaving and entering the main window without a project: the model files, the node
// and ParaView exports of the Import/Export menu, the four model stored of the Buffer menu, the
// plane copy and paste of the toolbar, and the electrode coordinate file of the mesh constructor.
#include "app/ui/main_window.h"
#include "app/model_results.h"
#include "import/importer_common.h"

#include "app/ui/menu_items.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/model_section_2d.h"
#include "common/atomic_file.h"
#include "export/electrode_coords.h"
#include "export/model_export.h"
#include "export/model_files.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "platform/file_names.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

namespace qv {

// Connects the menus, the toolbar and the mesh window to the commands that write the model out,
// keep copies of it and bring them back. Exports ask for a file name through one shared dialog and
// report through one shared function. Stored models live in the project state, while a copied
// plane waits in a buffer of the window. Whatever changes the model redraws the plane and the 3D
// view and marks the project changed. The electrode import instead rebuilds the markers, and puts
// survey and mesh back if reading fails.
void TripMainForm::createModelFileCommands() {
    // Returns an empty string both when the dialog is cancelled and when fileChosenAs settles on
    // no file; the export commands take that as giving up and write nothing.
    modelFileDialog = [this](const QString& title, const QString& filter) {
        QFileDialog dialog(this, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(filter);
        if (dialog.exec() != QDialog::Accepted) return QString();
        return fileChosenAs(dialog.selectedFiles().value(0), title, FileUse::Write).value_or(QString());
    };
    // Gives 1 for storing, 2 for loading and 0 for Cancel or a closed box. modelSlotCommand
    // compares with these numbers, so they must change together.
    askBufferDirection = [this] {
        QMessageBox box(QMessageBox::Question, "Working with buffer", "Working with buffer", QMessageBox::NoButton, this);
        QPushButton* to = box.addButton("To buffer", QMessageBox::AcceptRole);
        QPushButton* from = box.addButton("From buffer", QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == to ? 1 : box.clickedButton() == from ? 2 : 0;
    };

    QAction* exportMod2d = AddMenuItem(ImportExport1, "Export mod2d", "Exportmod2d1");
    QAction* exportMod3d = AddMenuItem(ImportExport1, "Export mod3d", "Exportmod3d1");
    QAction* exportVtk = AddMenuItem(ImportExport1, "Export to Paraview", "ExporttoParaview1");
    connect(exportMod2d, &QAction::triggered, this, &TripMainForm::Exportmod2d1Click);
    connect(exportMod3d, &QAction::triggered, this, &TripMainForm::Exportmod3d1Click);
    connect(exportVtk, &QAction::triggered, this, &TripMainForm::ExporttoParaview1Click);

    static const char* const slotNames[] = {"Model11", "Model21", "Model31", "Model41"};
    for (int s = 0; s < 4; ++s) {
        ModelSlotItems_[s] = AddMenuItem(Buffer1, QString("Model %1").arg(s + 1), slotNames[s]);
        ModelSlotItems_[s]->setCheckable(true);
        // The slot index is captured by value: the loop variable is gone by the time an item is
        // clicked.
        connect(ModelSlotItems_[s], &QAction::triggered, this, [this, s] { modelSlotCommand(s); });
    }
    Buffer1->addSeparator();
    Onlycurrent1 = AddMenuItem(Buffer1, "Only current ", "Onlycurrent1");
    Onlycurrent1->setCheckable(true);
    // Names and check marks are refreshed each time the menu is about to open, so a change of the
    // stored models elsewhere needs no call here.
    connect(Buffer1, &QMenu::aboutToShow, this, &TripMainForm::Buffer1Click);

    if (auto* toolbar = findChild<QToolBar*>("dfsToolBar1", Qt::FindDirectChildrenOnly)) {
        QAction* copy = toolbar->addAction("Copy 2D section model (current cut)", this, &TripMainForm::abcToolbarButton2Click);
        copy->setObjectName("abcToolbarButton2");
        QAction* paste = toolbar->addAction(" Paste 2D model section(to active cut)", this, &TripMainForm::abcToolbarButton3Click);
        paste->setObjectName("abcToolbarButton3");
    }

    Tmshfrm& mesh = *mshfrm_;
    // The mesh window gets the two electrode commands as callbacks and learns from the returned
    // bool whether the file was written or read.
    mesh.exportElectrodeCoords = [this](const QString& file) { return ExportElectrodeCoords(file); };
    mesh.importElectrodeCoords = [this](const QString& file) { return ImportElectrodeCoords(file); };
}

// A result that is neither written nor carries a message passes silently.
void TripMainForm::reportWrite(const ModelWriteResult& result) {
    if (result.written)
        statusBar()->showMessage("Written " + shownFileName(fileNameFromNative(result.path)));
    else if (!result.message.empty())
        prompts_->showMessage(QString::fromStdString(result.message));
}

void TripMainForm::Exportmod2d1Click() {
    const ModelState& m = appState_.model;
    if (m.ModelNodes.empty()) return;
    // A horizontal plane is no section: say so before a file name is asked for nothing.
    if (m.PlaneDir == 2) {
        prompts_->showMessage("A mod2d file holds a vertical section: switch to XZ or YZ plane mode");
        return;
    }
    const QString file = modelFileDialog(withShownChannel("Export mod2d"), "MOD2D files (*.mod2d)");
    if (file.isEmpty()) return;
    // The shown parameter's range is the one its section shows now.
    std::array<complex, 2> ranges = m.ParamRange;
    // Works on the copy, so the model keeps its own ranges. With CurParam 1, ranges[1] takes the
    // section's colour limits and ranges[0] stays as stored; any other value than 0 or 1 leaves
    // both as stored.
    if (m.CurParam == 0 || m.CurParam == 1)
        ranges[m.CurParam] = {TModelSection2d1->data().ColorMin, TModelSection2d1->data().ColorMax};
    reportWrite(WriteMod2d(nativeFileName(file), m, appState_.mesh, ranges));
}

// Needs nodes but, unlike the mod2d export, no vertical plane, so it works in every plane mode.
void TripMainForm::Exportmod3d1Click() {
    if (appState_.model.ModelNodes.empty()) return;
    const QString file = modelFileDialog(withShownChannel("Export mod3d"), "MOD3D files (*.mod3d)");
    if (file.isEmpty()) return;
    reportWrite(WriteMod3d(nativeFileName(file), appState_.model, appState_.mesh));
}

void TripMainForm::ExporttoParaview1Click() {
    if (appState_.model.ModelNodes.empty()) return;
    const QString file = modelFileDialog(withShownChannel("Export to Paraview"), "VTK files (*.VTK *.vtk)");
    if (file.isEmpty()) return;
    const QString channel = shownChannelText();
    // The shown channel goes along as text beginning with "of "; without a channel the text is
    // empty.
    reportWrite(ExportModelVtk(nativeFileName(file), appState_.model, channel.isEmpty() ? "" : "of " + channel.toStdString()));
}

// A slot without a name is shown by its number, so slot 0 reads "Model 1". The check mark follows
// the stored data and not the name.
void TripMainForm::Buffer1Click() {
    const ModelSlots& stored = appState_.project.ModelSlots;
    for (int s = 0; s < 4; ++s) {
        const std::string& name = stored[s].name;
        ModelSlotItems_[s]->setText(name.empty() ? QString("Model %1").arg(s + 1) : QString::fromStdString(name));
        ModelSlotItems_[s]->setChecked(!stored[s].filled.empty());
    }
}

void TripMainForm::modelSlotCommand(int slot) {
    ModelSlots& stored = appState_.project.ModelSlots;
    // The check mark is the slot's state, not the click's.
    ModelSlotItems_[slot]->setChecked(!stored[slot].filled.empty());
    if (appState_.model.ModelNodes.empty()) return;
    // An empty slot has nothing to load, so the click goes straight to storing; the question comes
    // only for a filled one.
    const int direction = stored[slot].filled.empty() ? 1 : askBufferDirection();
    if (direction == 1) {
        const QString proposed = QString::fromStdString(ModelSlotDefaultName(stored, slot));
        const std::optional<QString> answer = prompts_->askText("Set item name", QString(), proposed, false);
        // Leaving the name prompt without an answer does not cancel the storing: the model is kept
        // under the proposed name.
        StoreModelSlot(stored, slot, (answer ? *answer : proposed).toStdString(), appState_.model);
        MarkProjectChanged();
    } else if (direction == 2) {
        const SlotLoad loaded = LoadModelSlot(stored, slot, Onlycurrent1->isChecked(), appState_.model);
        if (loaded == SlotLoad::OtherMesh) {
            prompts_->showMessage(QString("\"%1\" was stored on a mesh of other dimensions: nothing was loaded.")
                                      .arg(QString::fromStdString(ModelSlotDefaultName(stored, slot))));
            return;
        }
        // Any other failure ends without a message, before the views are redrawn or the project is
        // marked changed.
        if (loaded != SlotLoad::Loaded) return;
        // The model kept may be the one the results were made on: then they stand.
        ReconcileResults();
        // Redrawn after the results are reconciled, so the views are built from the settled state.
        showModelPlane();
        Draw3DModel();
        MarkProjectChanged();
    }
    // Reached after storing, after a completed load and after Cancel, so the item shows its new
    // name and mark at once.
    Buffer1Click();
}

void TripMainForm::abcToolbarButton2Click() {
    if (appState_.mesh.XYGrid.empty()) return;
    CopyPlaneArrays(appState_.model, planeBuffer_);
}

// The reach of a paste is set by the check marks in the popup menu of the 3D settings window.
// "Current2" is tested before "Current3" and so wins if both are checked; with neither, only the
// current plane is pasted.
void TripMainForm::abcToolbarButton3Click() {
    QMenu& modes = *frm3dset_->PopupMenu1;
    const auto checked = [&modes](const char* name) {
        const QAction* a = modes.findChild<QAction*>(name);
        // An action not found under its name counts as unchecked, which leads to the narrower
        // paste.
        return a && a->isChecked();
    };
    const PasteReach reach = checked("Current2")   ? PasteReach::CurrentAndFollowing
                             : checked("Current3") ? PasteReach::UpToCurrent
                                                   : PasteReach::Current;
    PastePlane(reach, checked("Allparams1"));
}

void TripMainForm::PastePlane(PasteReach reach, bool allParams) {
    if (appState_.mesh.XYGrid.empty()) return;
    // The last choice is passed inverted: PastePlanes takes "only the current parameter" where
    // this method takes "all parameters". When it returns false, nothing is redrawn and the
    // project is not marked.
    if (!PastePlanes(planeBuffer_, reach, !allParams, appState_.model)) return;
    showModelPlane();
    Draw3DModel();
    MarkProjectChanged();
}

bool TripMainForm::ExportElectrodeCoords(const QString& file) {
    // The qv:: is needed: inside the class the plain name finds this method, which takes other
    // arguments, and hides the free function.
    const ModelWriteResult r = qv::ExportElectrodeCoords(nativeFileName(file), appState_.survey);
    reportWrite(r);
    return r.written;
}

bool TripMainForm::ImportElectrodeCoords(const QString& file) {
    std::vector<std::uint8_t> bytes;
    std::string message;
    if (!readSavedFile(nativeFileName(file), bytes, &message)) {
        prompts_->showMessage(QString::fromStdString(message));
        return false;
    }
    // A view into the bytes and not a copy, so the vector must stay alive and unchanged until the
    // import is done.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The import moves electrodes in place: a reader that fails half-way must leave them as they were.
    SurveyState surveyBefore = appState_.survey;
    // The mesh is kept along with the survey because the import is handed both, and a failure has
    // to put them back as a pair.
    MeshState meshBefore = appState_.mesh;
    bool imported = false;
    const std::string why = ReaderFailure([&] {
        imported = qv::ImportElectrodeCoords(text, appState_.survey, appState_.mesh, pipelineUi_->lineWindow(),
                                             *pipelineUi_, message);
    });
    // A text in why means that the reader failed: both states are restored before the message box
    // opens, so nothing that runs meanwhile sees a half-moved survey.
    if (!why.empty()) {
        appState_.survey = std::move(surveyBefore);
        appState_.mesh = std::move(meshBefore);
        prompts_->showMessage(QString::fromStdString(importRefusal(shownBaseName(file).toStdString(), why)));
        return false;
    }
    // The reader ran through but imported nothing; with an empty message this ends quietly, and
    // the markers and the project mark stay as they were.
    if (!imported) {
        if (!message.empty()) prompts_->showMessage(QString::fromStdString(message));
        return false;
    }
    BuildElectrodeMarkers();
    MarkProjectChanged();
    // The lines the import passed over, once the electrodes stand where the others put them.
    if (!message.empty()) prompts_->showMessage(QString::fromStdString(message));
    return true;
}

} // namespace qv
