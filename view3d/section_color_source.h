#pragma once

// Where the 3D view takes its colours: the model section's colour scale. The scene asks for the
// colour of a cell value, the colour-scale strip it uses as a texture for smooth colours, and the
// section's cell-border pen. Kept as a small interface so that the scene and its tests do not need
// the section's window.

#include "charts/color.h"
#include "core/arrays.h"

namespace qv {

class ModelSectionData;

class SectionColorSource {
public:
    virtual ~SectionColorSource() = default;
    /// Colour of a cell value on the section's colour scale.
    virtual TColor ValueToSectionColor(double value) const = 0;
    /// The colour scale as one row of colours, the range maximum first (texture coordinate 0.01)
    /// and the minimum last (0.99).
    virtual const arofintM& ColorScaleBitmap() const = 0;
    /// Whether the section draws cell borders, and in which colour.
    virtual bool CellBordersShown() const = 0;
    virtual TColor CellBorderColor() const = 0;
};

/// The colours of the main window's model section (its colour table, range and scale).
class ModelSectionColorSource : public SectionColorSource {
public:
    /// `section` is borrowed and must outlive this object.
    explicit ModelSectionColorSource(const ModelSectionData& section) : section_(section) {}
    TColor ValueToSectionColor(double value) const override;
    const arofintM& ColorScaleBitmap() const override;
    bool CellBordersShown() const override;
    TColor CellBorderColor() const override;

private:
    const ModelSectionData& section_;
};

} // namespace qv
