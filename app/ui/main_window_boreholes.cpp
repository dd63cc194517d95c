// The "Boreholes" commands of the main window: the borehole editor on the plane shown, borehole
// files read into the project's list, the list emptied, the column width and the plan positions;
// and the boreholes drawn on the model section.

#include "app/ui/main_window.h"
#include "app/borehole_commands.h"
#include "app/ui/user_prompts.h"
#include "app/ui/sounding_parameters_dialog.h"
#include "app/ui/view3d_links.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "common/atomic_file.h"
#include "core/number_text.h"
#include "core/numerics.h"
#include "export/sounding_boreholes.h"
#include "layout/borehole_placement.h"
#include "layout/ui/borehole_positions.h"
#include "layout/ui/section_boreholes.h"
#include "layout/ui/borehole_data_window.h"
#include "platform/file_names.h"
#include "view3d/model_data.h"
#include "view3d/point_location.h"

#include <QFile>
#include <QFileDialog>

#include <cmath>

namespace qv {

// Carries out the borehole commands on one shared list, appState_.project.Boreholes, and keeps the
// model section and the 3D view in step with it. A command that changes the list ties it to the
// mesh again where needed, refreshes the drawings held by SectionBoreholes, redraws the 3D model
// and marks the project changed. The plane events at the top forward to the same SectionBoreholes
// object, which is made on first use. Commands that are cancelled or fail to read their input
// return before the list is touched.
void MainWindowPlaneEvents::resetBoreholeMarks() { window_.resetSectionBoreholeMarks(); }

void MainWindowPlaneEvents::drawBoreholesOnSection(double minimum, double maximum) {
    window_.drawSectionBoreholes(minimum, maximum);
}

void TripMainForm::createBoreholeWindows() {
    bhfrm1_ = std::make_unique<Tbhfrm1>(this);
    // Modal, so the main window cannot change the plane or the list while the editor holds its own
    // copy of the boreholes.
    bhfrm1_->setModal(true);
    boreholeFileDialog = [this] {
        const QString shown =
            QFileDialog::getOpenFileName(this, "Load borehole data", {}, "Borehole/log files (*.crt *.mod1d)");
        // No choice becomes an empty string, which Loadboreholedata1Click takes as a cancel.
        return fileChosenAs(shown, "Load borehole data").value_or(QString());
    };
    const auto add = [this](const char* caption, const char* name, void (TripMainForm::*slot)()) {
        QAction* item = Boreholes1->addAction(caption);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, slot);
    };
    add("Set column's width", "Setcolumnswidth1", &TripMainForm::Setcolumnswidth1Click);
    add("Edit positions", "Editpositions1", &TripMainForm::Editpositions1Click);
}

SectionBoreholes& TripMainForm::sectionBoreholes() {
    if (!sectionBoreholes_) {
        // Made on first use. The list is handed over as a function returning a reference, so each
        // call reaches the project's present list and not a copy.
        sectionBoreholes_ = std::make_unique<SectionBoreholes>(*TModelSection2d1,
                                                               [this]() -> arcar& { return appState_.project.Boreholes; });
        sectionBoreholes_->isShownParameter = [this](int p) { return IsCurrentBaseParam(appState_.model, p); };
    }
    return *sectionBoreholes_;
}

void TripMainForm::resetSectionBoreholeMarks() {
    arcar& boreholes = appState_.project.Boreholes;
    const ModelState& m = appState_.model;
    // Tied to the mesh again here as well: a project or mesh read since leaves the ties stale.
    ProjectBoreholes(boreholes, m.ModelNodes);
    // The marks depend on the plane shown, so they are set anew from its direction and row before
    // the marked boreholes are shown.
    ResetBoreholeMarks(boreholes, m.PlaneDir, m.PlaneRow);
    sectionBoreholes().ShowMarkedBoreholes();
}

void TripMainForm::drawSectionBoreholes(double minimum, double maximum) {
    sectionBoreholes().DrawBoreholesOnSection(minimum, maximum);
}

namespace {

/// The list placed again after a change: tied to the mesh, marked for the plane shown, standing
/// on the mesh surface.
void placeBoreholes(arcar& boreholes, const ModelState& m, const MeshState& mesh) {
    ProjectBoreholes(boreholes, m.ModelNodes);
    ResetBoreholeMarks(boreholes, m.PlaneDir, m.PlaneRow);
    // Built once for the whole list. The height found at each plan position overwrites ztop, so
    // any earlier top, also one read from a file, is replaced.
    const SurfaceGrid surface(mesh.ExtendedMeshNodes);
    for (carotagedata& c : boreholes) c.ztop = surface.zAt(c.xplan, c.yplan);
}

} // namespace

void TripMainForm::CreateEditboreholedata1Click() {
    ModelState& m = appState_.model;
    // Boreholes are edited on a vertical plane only: directions 0 and 1 pass, any other value ends
    // here with the list unchanged.
    if (m.PlaneDir != 0 && m.PlaneDir != 1) {
        prompts_->showMessage("Switch to XZ or YZ plane mode");
        return;
    }
    arcar& boreholes = appState_.project.Boreholes;
    // Ties and marks are refreshed before the list is converted for the editor, so that it starts
    // from the present mesh and plane.
    ProjectBoreholes(boreholes, m.ModelNodes);
    ResetBoreholeMarks(boreholes, m.PlaneDir, m.PlaneRow);
    TTModelSection2d& section = *TModelSection2d1;
    const QCPRange range = section.xAxis->range();
    const ChartAxisTicker& labels = chartTicker(section.yAxis);
    bhfrm1_->setBoreholes(EditorListFrom(boreholes), range.lower, range.upper, labels.LabelFactor);
    bhfrm1_->setVerticalLabels(labels.LabelFactor, labels.LabelOffset, section.yAxis->rangeReversed());
    // The editor's columns stand over the section's picture, on its surface line.
    const QPointF c1 = section.ImageTool->corner1->coords(), c2 = section.ImageTool->corner2->coords();
    const QCPRange vertical = section.yAxis->range();
    bhfrm1_->setSectionView(section.ImageTool->bitmap, {c1.x(), c1.y()}, {c2.x(), c2.y()}, vertical.lower,
                            vertical.upper,
                            [x = section.data().TopX, z = section.data().TopZ](double at) {
                                // Works on its own copies of the surface line. With no points, or
                                // fewer heights than positions, such as 5 positions and 4 heights,
                                // it gives 0 instead of interpolating.
                                return x.empty() || z.size() < x.size() ? 0.0 : InterpXY(x, z, at);
                            });
    bhfrm1_->exec();
    // The editor's result is taken however the window was closed, and it replaces the whole list.
    // The plane and mesh are passed along to turn positions on the section back into project
    // boreholes.
    boreholes = BoreholesFromEditor(bhfrm1_->boreholes(), m.PlaneDir, m.PlaneRow, m.ModelNodes,
                                    appState_.mesh.ExtendedMeshNodes);
    // The list is new, so its log curves are prepared and the charts made again before anything is
    // drawn from them.
    PrepareLogCurves(boreholes);
    SectionBoreholes& drawn = sectionBoreholes();
    drawn.RecreateBoreholeCharts();
    drawn.ShowMarkedBoreholes();
    const SectionExtent extent = section.plotExtent();
    drawn.DrawBoreholesOnSection(extent.hMin, extent.hMax);
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::Loadboreholedata1Click() {
    const QString name = boreholeFileDialog();
    if (name.isEmpty()) return;
    // The name alone decides: a ".crt" kept in a folder called "mod1d" is still a borehole file.
    if (IsSoundingFileName(nativeFileName(name))) {
        LoadBoreholeData(name);
        return;
    }
    arcar& boreholes = appState_.project.Boreholes;
    std::string message;
    // Anything but a complete load shows the reader's message and returns, with no redraw and no
    // change mark.
    if (LoadCarotageFile(nativeFileName(name), boreholes, false, &message) != CarotageLoad::loaded) {
        prompts_->showMessage(QString::fromStdString(message));
        return;
    }
    // Boreholes just read have no ties to this mesh yet, so the list is placed before its charts
    // are made and shown.
    placeBoreholes(boreholes, appState_.model, appState_.mesh);
    sectionBoreholes().RecreateBoreholeCharts();
    sectionBoreholes().ShowMarkedBoreholes();
    PlaneDisplay d = planeDisplay();
    RedrawSectionBoreholes(d);
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::LoadBoreholeData(const QString& file) {
    std::vector<std::uint8_t> bytes;
    // An empty string means success; otherwise it holds the reason. SoundingFileLimit bounds how
    // much is read into memory.
    if (const std::string why = readBoundedFile(nativeFileName(file), bytes, SoundingFileLimit);
        !why.empty()) {
        prompts_->showMessage("Cannot open " + shownFileName(file) + ": " + QString::fromStdString(why) + ".");
        return;
    }
    // A view into bytes, not a copy: bytes must stay alive and unchanged until
    // ReadSoundingBoreholes has finished below.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<SoundingParameter> offered = SoundingFileParameters(text);
    if (offered.empty()) {
        prompts_->showMessage("No layered soundings in " + shownFileName(file));
        return;
    }
    SoundingParameter chosen = offered.front();
    // A single parameter is taken without asking. With two or more the user chooses, and a cancel
    // leaves the project's list as it was.
    if (offered.size() > 1) {
        SoundingParametersDialog dialog(offered, this);
        const std::optional<SoundingParameter> answer = dialog.choose();
        if (!answer) return;
        chosen = *answer;
    }
    SoundingBoreholes read = ReadSoundingBoreholes(text, chosen);
    if (read.holes.empty()) {
        prompts_->showMessage("No layered soundings in " + shownFileName(file));
        return;
    }
    arcar& boreholes = appState_.project.Boreholes;
    // The file's reading decides between adding and replacing: 3 boreholes present and 2 read give
    // 5 with append, 2 without. The drawings are cleared while the list they belong to is still
    // filled.
    if (!read.append) {
        sectionBoreholes().ClearBoreholes();
        boreholes.clear();
    }
    for (carotagedata& c : read.holes) boreholes.push_back(std::move(c));
    // Run over the joined list, old and new boreholes alike, before the charts are made from it.
    PrepareLogCurves(boreholes);
    sectionBoreholes().RecreateBoreholeCharts();
    placeBoreholes(boreholes, appState_.model, appState_.mesh);
    sectionBoreholes().ShowMarkedBoreholes();
    PlaneDisplay d = planeDisplay();
    RedrawSectionBoreholes(d);
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::Removeboreholedata1Click() {
    // With nothing to remove, the project is not marked changed.
    if (appState_.project.Boreholes.empty()) return;
    sectionBoreholes().ClearBoreholes();
    appState_.project.Boreholes.clear();
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::Setcolumnswidth1Click() {
    arcar& boreholes = appState_.project.Boreholes;
    if (boreholes.empty()) return;
    // The first borehole's width is the starting text, but the answer goes to all: with widths 5
    // and 10 the prompt starts from 5 and both receive the new value.
    const std::optional<QString> answer =
        prompts_->askText("Set boreholes width,%", BoreholeWidthPrompt,
                          QString::fromStdString(FloatToTextDigits(boreholes[0].widthpct, 0, 1)), false);
    if (!answer) return;
    const std::optional<double> width = ReadBoreholeColumnWidth(answer->toStdString());
    if (!width) {
        // Both texts are filled in by one arg call, so a "%2" typed by the user is shown as typed
        // and not taken for a placeholder.
        prompts_->showMessage(QString("\"%1\" is not a width from %2 %; the widths were not changed.")
                                  .arg(answer->trimmed(), BoreholeWidthPrompt));
        return;
    }
    for (carotagedata& c : boreholes) c.widthpct = *width;
    PlaneDisplay d = planeDisplay();
    RedrawSectionBoreholes(d);
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::Editpositions1Click() {
    arcar& boreholes = appState_.project.Boreholes;
    if (boreholes.empty()) return;
    BoreholePositionsDialog table(this);
    table.showMessage = [this](const QString& text) { prompts_->showMessage(text); };
    table.fill(boreholes);
    table.exec();
    // Taken back after the table closes, whatever button closed it.
    table.takeBack(boreholes);
    // Moved boreholes need new ties, marks and surface heights, since all three follow from the
    // plan position.
    placeBoreholes(boreholes, appState_.model, appState_.mesh);
    // Shows the same plane once more, so that the section is rebuilt with the boreholes that now
    // belong to it.
    ShowModelPlane(appState_.model.PlaneDir, appState_.model.PlaneRow);
    Draw3DModel();
    MarkProjectChanged();
}

} // namespace qv
