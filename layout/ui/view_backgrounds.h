#pragma once

// The background pictures of the model views: one picture behind the model section of each
// vertical plane (a drawing, a ".sec" description, a SEG-Y section), optionally bent so that its
// top follows the model surface, and one plan picture placed on four 3D corners in the 3D view
// (a picture file or an aerial picture of the map service). The records live in the project
// (`Backgrounds`, `XYBackground`); the pictures are kept here and read again from their files
// after a project was read. What the program around must do (dialogs, the 3D view's range, the
// map service) goes through ViewBackgroundsHost.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/project_settings.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QDialog;

namespace qv {

class TTModelSection2d;

/// The fields of the "Corners" window and its answers.
struct PlanCornersDialog {
    std::array<QString, 12> fields; ///< X0, Y0, Z0, X1, ... Z3
    bool offerTopography = false;   ///< "Insert topography" offered (a vertical plane)
    bool insertTopography = false;
    bool transparent = false;       ///< "Transparent color"
    QColor color = Qt::white;
};

/// The plan range of the main window's 3D chart and the length of its axes in pixels.
struct ChartPlanRange {
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0; ///< horizontal and depth axes
    double zMax = 0.0;                                     ///< vertical axis maximum
    double widthPx = 0.0, heightPx = 0.0;                  ///< horizontal and depth axis lengths
};

struct ViewBackgroundsHost {
    /// An open dialog (caption, Qt filter); empty when cancelled.
    std::function<QString(const QString&, const QString&)> openFile;
    std::function<void(const QString&)> showMessage;
    /// Shows a modal window (the "Set rectangle" window); tests drive it.
    std::function<void(QDialog&)> execDialog;
    /// The "Corners" window: filled from `dialog`, shown modally, read back; false when cancelled.
    std::function<bool(PlanCornersDialog&)> askCorners;
    /// The folder of the project last opened (pictures of a moved project are looked for there).
    std::function<QString()> projectFolder;
    /// The 3D view is drawn again / the project has changed.
    std::function<void()> redraw3D;
    std::function<void()> projectChanged;
    /// "UTM zone" confirmed (and kept as the survey's); false when there is no such window.
    std::function<bool(std::int32_t&)> confirmUtmZone;
    std::function<ChartPlanRange()> chartPlanRange;
    /// An aerial picture of the rectangle (UTM metres of the zone); null with the reason.
    std::function<QImage(double, double, std::int32_t, double, double, double, double, QString*)> aerialMap;
};

class ViewBackgrounds {
public:
    /// All borrowed; they must outlive this object.
    ViewBackgrounds(ProjectSettings& project, const ModelState& model, const MeshState& mesh,
                    TTModelSection2d& section, ViewBackgroundsHost host);

    /// "Background 2D" -> "Load background": a picture or ".sec" file behind the plane shown.
    /// Nothing on an XY plane; false when nothing was placed.
    bool LoadSectionFile(const QString& file);
    /// The background of the plane shown on the model section, or none.
    void ShowPlaneBackground();
    /// Every section background removed.
    void ClearBackgrounds();
    /// The section pictures read again from their files (after a project was read).
    void ReloadBackgrounds();
    /// The plan picture read again from its file; false when there is none to read.
    bool ReloadXYBackground();
    /// "Background 3D" -> "Load background": a plan picture chosen and placed on its corners.
    bool OpenBackground();
    bool LoadXYBackground(const QString& file);
    /// "Background 3D" -> "Load bingmap": the aerial picture of the 3D view's plan range.
    bool LoadAerialMapBackground();
    /// "Background 3D" -> "Remove background".
    void ClearXYBackground();

    /// The plan picture of `XYBackground` (null when there is none or the record was reset).
    QImage planPicture() const;
    /// The picture of section background `index` (null when not read).
    QImage sectionPicture(std::size_t index) const;

private:
    struct Cached {
        std::string filename;
        QImage picture;
    };
    void report(const QString& text) const;
    bool readEntryPicture(bckg& entry, QImage& picture, bool quiet);
    QString findFile(const std::string& name) const;

    ProjectSettings& project_;
    const ModelState& model_;
    const MeshState& mesh_;
    TTModelSection2d& section_;
    ViewBackgroundsHost host_;
    std::vector<Cached> sections_; // parallel to project_.Backgrounds
    bckg planRecord_;              // the record planPicture_ was made for
    QImage planPicture_;
};

} // namespace qv
