#pragma once

#include "survey/array_designer.h"

#include <QPixmap>
#include <QSize>

namespace qv {

/// The sketch of an array's electrode layout shown beside the array choice: the ground line, the
/// electrodes with their letters, the current circuit (red) over A and B and the voltage circuit
/// (blue) over M and N; a pole's far electrode is left out.
QPixmap ArraySketch(ArrayKind array, QSize size);

} // namespace qv
