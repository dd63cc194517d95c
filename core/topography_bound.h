#pragma once

// How much topography a file brings: the bound of the topography file the mesh window reads, and
// the points that file holds in the lines the program writes, which bound every other topography
// file read beside a data file. No Qt.

#include <cstddef>
#include <cstdint>

namespace qv {

/// The largest topography file read. The lines the program writes take 72 bytes, so this holds
/// some 900,000 points, far more than the surface nodes of the largest automatic mesh (a million
/// nodes in all) that take their elevations from them.
inline constexpr std::uintmax_t MaxTopographyFileBytes = std::uintmax_t(64) << 20;
/// A line of the topography file the program writes: three numbers of 23 characters, two blanks
/// and the line end.
inline constexpr std::size_t TopographyFileLineBytes = 3 * 23 + 3;
/// The most points a topography file beside a data file brings (the ".trn" of an AGI or URF file):
/// as many as the largest topography file read holds in the lines the program writes (932,067).
/// Such a file is read up to the size of a data file, a gigabyte, which holds fifty million short
/// lines: it is bounded by its points before they are made.
inline constexpr std::size_t MaxTopographyPoints = MaxTopographyFileBytes / TopographyFileLineBytes;

} // namespace qv
