#pragma once

// Conversions between the stored colour values (0x00BBGGRR) and Qt colours.

#include "charts/color.h"

#include <QColor>

namespace qv {

inline QColor toQColor(TColor c) { return QColor(colorRed(c), colorGreen(c), colorBlue(c)); }
inline TColor fromQColor(const QColor& c) { return rgbColor(c.red(), c.green(), c.blue()); }

} // namespace qv
