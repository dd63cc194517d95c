#pragma once

#include "app/main_form_state.h"
#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/survey_state.h"
#include "core/view3d_state.h"
#include "enginelink/inversion_options.h"
#include "enginelink/job_writer.h"
#include "meshui/model_setup.h"

namespace qv {

/// The state of the running program: one instance of each subsystem's state, held by the main
/// window and passed by reference to the routines that work on it.
struct AppState {
    SurveyState survey;
    MeshState mesh;
    ModelState model;
    View3DState view3d;
    ProjectSettings project;
    MainFormState form;
    InversionOptions inversion;   ///< the "Inversion" menu and its windows
    CalculationSetup calculation; ///< the calculation fields of the program setup
};

/// What a calculation job is written from: borrowed from `state`.
JobInputs CalculationInputs(AppState& state);

/// The project file carries the inversion options and the calculation setup in its own settings:
/// the first copies them out of the project settings after a project was read (a damping decay
/// factor outside 1..3 keeps the current one), the second into them before a project is written.
void CalculationFromProject(AppState& state);
void CalculationToProject(AppState& state);

/// `TripMainForm.PrepareModelAfterLoad` after a load or a new mesh: the model set-up of the mesh
/// (electrodes on the surface, blanking, ...) and the a-priori boundaries emptied, since they
/// belong to the mesh they were drawn on.
void PrepareModelAfterLoad(AppState& state, const ModelSetupFlags& flags);

/// Puts the whole state into its start values, as a new main window finds it: no survey, no mesh,
/// no model; the model parameters' start values, colour ranges and scales; the 3D view's settings.
void SetStartState(AppState& state);

/// Puts `state` where a new survey starts, before its file is read: everything the last survey,
/// its mesh, model, views and questions set goes back to its start value, so whatever an open does
/// not set itself cannot be left over from the survey before. Kept are only the user's own
/// program-wide choices (see the list in the definition) and what the caller set for this open
/// (the file chosen, whether it is an importer's or a designed survey).
void SetNewSurveyState(AppState& state);

} // namespace qv
