/*
 * Passes colour queries straight on to the borrowed section and caches nothing, so a changed
 * palette or border setting shows at the next call.
 */
#include "view3d/section_color_source.h"

#include "charts/model_section_data.h"

namespace qv {

TColor ModelSectionColorSource::ValueToSectionColor(double value) const { return section_.ValueToColor(value); }

const arofintM& ModelSectionColorSource::ColorScaleBitmap() const { return section_.Palette.Table; }

bool ModelSectionColorSource::CellBordersShown() const { return section_.ShowBorders; }

TColor ModelSectionColorSource::CellBorderColor() const { return section_.BorderColor; }

} // namespace qv
