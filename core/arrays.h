#pragma once

// The dynamic-array types of the numeric base library: one "ar" per nesting level, the element
// type and a final "M".

#include "common/types.h"

#include <string>
#include <vector>

namespace qv {

using arofdoubleM = std::vector<double>;
using ararofdoubleM = std::vector<arofdoubleM>;
using arararofdoubleM = std::vector<ararofdoubleM>;
using ararararofdoubleM = std::vector<arararofdoubleM>;
using arofintM = std::vector<int>;
using ararofintM = std::vector<arofintM>;
using arararofintM = std::vector<ararofintM>;
using arofboolM = std::vector<bool>;
using ararofboolM = std::vector<arofboolM>;
using arararofboolM = std::vector<ararofboolM>;
using arofstrM = std::vector<std::string>;
using ararofstrM = std::vector<arofstrM>;
using arofcomplexM = std::vector<complex>;
using ararofcomplexM = std::vector<arofcomplexM>;
using arararofcomplexM = std::vector<ararofcomplexM>;
using aroffloat3dM = std::vector<float3d>;
using araroffloat3dM = std::vector<aroffloat3dM>;
using arararoffloat3dM = std::vector<araroffloat3dM>;

} // namespace qv
