#pragma once

// The dynamic-array types both programs share: one "ar" per nesting level, the element type and a
// final "M". The main program adds its boolean, float and string arrays in core/arrays.h; the engine
// adds its byte flags and aligned float arrays in engine/frame/engine_arrays.h.

#include "common/types.h"

#include <vector>

namespace qv {

using arofdoubleM = std::vector<double>;
using ararofdoubleM = std::vector<arofdoubleM>;
using arararofdoubleM = std::vector<ararofdoubleM>;
using ararararofdoubleM = std::vector<arararofdoubleM>;
using arofintM = std::vector<int>;
using ararofintM = std::vector<arofintM>;
using arararofintM = std::vector<ararofintM>;
using arofcomplexM = std::vector<complex>;
using ararofcomplexM = std::vector<arofcomplexM>;
using arararofcomplexM = std::vector<ararofcomplexM>;
using aroffloat3dM = std::vector<float3d>;
using araroffloat3dM = std::vector<aroffloat3dM>;
using arararoffloat3dM = std::vector<araroffloat3dM>;

} // namespace qv
