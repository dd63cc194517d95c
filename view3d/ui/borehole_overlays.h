#pragma once

// The boreholes and the plan picture drawn into the 3D model view, as two overlays of its frame:
// logs as polylines beside their holes in the pen of their line series, value, lithology and
// model-parameter columns as textured tubes along the hole (one texture per borehole, painted
// again when the view's height in pixels changes), and the plan picture as one textured
// quadrilateral on its four corners with its transparent colour cut out.

#include "charts/color.h"
#include "core/project_settings.h"
#include "view3d/ui/model_scene.h"

#include <QBrush>
#include <QImage>

#include <functional>
#include <vector>

namespace qv {

class BoreholeOverlays3D {
public:
    /// Registers both overlays with `scene`. `boreholes` and `plan` are the project's records,
    /// borrowed; the scene and they must outlive this object.
    BoreholeOverlays3D(ModelScene3D& scene, const std::vector<carotagedata>& boreholes, const bckg& plan);
    ~BoreholeOverlays3D();
    BoreholeOverlays3D(const BoreholeOverlays3D&) = delete;
    BoreholeOverlays3D& operator=(const BoreholeOverlays3D&) = delete;

    /// The plan picture of `plan` (null: nothing to draw).
    std::function<QImage()> PlanPicture;
    /// The brush of a lithology layer from its pattern number and colour (the section columns'
    /// brushes); unset: solid in the layer's colour.
    std::function<QBrush(int pattern, TColor colour)> LayerBrush;

    void DrawBoreholes3D(SceneFrame& f);
    void DrawXYBackground3D(SceneFrame& f);

    /// Column textures painted so far (for tests).
    int texturesPainted() const { return texturesPainted_; }
    /// The side of the last plan texture (0 before the first).
    int planTextureSide() const { return planSquare_.width(); }

private:
    /// What a column's texture is painted from: a change paints it again.
    struct PaintKey {
        int kind = 0;
        arofcomplexM curve, shown;
        arofintM colors, patterns;
        int dataindex = 0;
        bool tolog = false;
        complex scale;
        bool ownScale = false;
        arofintM sectionColours; ///< of a column on the section's own scale
        bool operator==(const PaintKey&) const = default;
    };

    QImage paintColumn(SceneFrame& f, const carotagedata& c, complex scale, int side) const;

    ModelScene3D& scene_;
    const std::vector<carotagedata>& boreholes_;
    const bckg& plan_;
    std::vector<QImage> textures_; // one per borehole; null for logs and beyond the cache
    std::vector<PaintKey> painted_; // parallel to textures_
    arofintM paintedTable_;         // the section colours the textures were painted with
    int paintedSide_ = 0;           // their height in pixels
    int texturesPainted_ = 0;
    qint64 planSource_ = 0; // cache key of the picture planSquare_ was made of
    int planLimit_ = 0;
    QImage planSquare_;
};

} // namespace qv
