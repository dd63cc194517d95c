#include "layout/background_placement.h"

#include "core/numerics.h"
#include "view3d/model_planes.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr std::uint32_t White = 0xFFFFFFFFu;

/// Copies column i of `from` into column i of `to` starting at row `shift`, clipped to `to`.
void copyColumn(const PixelPicture& from, PixelPicture& to, int i, long shift) {
    for (int r = 0; r < from.height; ++r) {
        const long y = shift + r;
        if (y < 0 || y >= to.height) continue;
        to.at(i, static_cast<int>(y)) = from.at(i, r);
    }
}

/// round(v) as a picture size, or -1 when it is no finite size of a sane picture.
long pictureSize(double v) {
    if (!std::isfinite(v) || v < 1.0 || v > 1e6) return -1;
    return std::lround(v);
}

} // namespace

int PlaneBackgroundIndex(const std::vector<bckg>& list, int dir, int row) {
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
        if (list[i].dir == dir && list[i].row == row) return i;
    return -1;
}

std::size_t StoreSectionBackground(std::vector<bckg>& list, const bckg& entry) {
    const int i = PlaneBackgroundIndex(list, entry.dir, entry.row);
    if (i >= 0) {
        list[i] = entry;
        return static_cast<std::size_t>(i);
    }
    list.push_back(entry);
    return list.size() - 1;
}

void SectionSurfaceLine(const arararoffloat3dM& nodes, int dir, int row, arofdoubleM& xs, arofdoubleM& zs) {
    xs.clear();
    zs.clear();
    if ((dir != 0 && dir != 1) || nodes.empty() || nodes[0].empty() || nodes[0][0].empty()) return;
    ararofcomplexM plane;
    GetNodePlane(dir, std::max(0, row), nodes, plane);
    for (const arofcomplexM& column : plane) {
        if (column.empty()) continue;
        xs.push_back(column[0].re);
        zs.push_back(column[0].im);
    }
}

double SurfaceRelief(const arofdoubleM& zs) {
    if (zs.empty()) return 0.0;
    const auto [lo, hi] = std::minmax_element(zs.begin(), zs.end());
    return std::abs(*hi - *lo);
}

PixelPicture WarpSectionPicture(const PixelPicture& picture, double y2, double y1, double x2, double x1,
                                const arofdoubleM& xs, const arofdoubleM& zs) {
    const int W = picture.width, H = picture.height;
    if (picture.empty() || xs.empty() || zs.size() < xs.size()) return picture;
    const double r = SurfaceRelief(zs);
    const double o = (y2 - r) - y1;
    const long height = std::abs(o) > 0.0 ? pictureSize(H + r * H / std::abs(o)) : -1;
    if (height < 0) return picture;
    PixelPicture bent(W, static_cast<int>(height), White);
    for (int i = 0; i < W; ++i) {
        const double x = x1 + (static_cast<double>(i) / W) * std::abs(x2 - x1);
        const double z = InterpXY(xs, zs, x);
        const double shift = std::abs(H * (z - y1) / o);
        copyColumn(picture, bent, i, std::isfinite(shift) ? std::lround(std::min(shift, 1e6)) : 0);
    }
    return bent;
}

PixelPicture WarpPictureToProfile(const PixelPicture& picture, const arofdoubleM& distances, std::uint32_t fill,
                                  double heightSpan, double base, double lastDistance, double firstDistance,
                                  const arofdoubleM& z) {
    const int W = picture.width, H = picture.height;
    if (picture.empty() || distances.empty() || z.size() < distances.size()) return picture;
    const auto [lo, hi] = std::minmax_element(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(distances.size()));
    const double zmin = *lo, zmax = *hi;
    const double l = std::abs(heightSpan - base);
    const long height = l > 0.0 ? pictureSize(H + H * std::abs(zmax - zmin) / l) : -1;
    if (height < 0) return picture;
    PixelPicture bent(W, static_cast<int>(height), fill);
    for (int i = 0; i < W; ++i) {
        const double d = firstDistance + (static_cast<double>(i) / W) * std::abs(lastDistance - firstDistance);
        const double zi = InterpXY(distances, z, d);
        const double shift = std::abs(H * std::abs(zi - zmin) / l);
        copyColumn(picture, bent, i, std::isfinite(shift) ? std::lround(std::min(shift, 1e6)) : 0);
    }
    return bent;
}

std::optional<std::array<float3d, 4>> ProposePlanCorners(const arararoffloat3dM& nodes, int dir, int row) {
    if (nodes.empty() || nodes[0].empty() || nodes[0][0].empty() || dir < 0 || dir > 2) return std::nullopt;
    const int li = static_cast<int>(nodes.size()) - 1;
    const int lj = static_cast<int>(nodes[0].size()) - 1;
    const int lk = static_cast<int>(nodes[0][0].size()) - 1;
    const int fixed = dir == 0 ? lj : dir == 1 ? li : lk;
    const int r = std::clamp(row, 0, fixed);
    auto corner = [&](int i, int j, int k) {
        float3d p = nodes[i][j][k];
        return float3d{p.x, p.y, -p.z, 0.0, 0};
    };
    switch (dir) {
    case 0: return std::array<float3d, 4>{corner(0, r, 0), corner(li, r, 0), corner(li, r, lk), corner(0, r, lk)};
    case 1: return std::array<float3d, 4>{corner(r, 0, 0), corner(r, lj, 0), corner(r, lj, lk), corner(r, 0, lk)};
    default: return std::array<float3d, 4>{corner(0, 0, r), corner(li, 0, r), corner(li, lj, r), corner(0, lj, r)};
    }
}

SurfaceProfile PlanSurfaceProfile(const float3d& from, const float3d& to, const arararoffloat3dM& nodes, int count) {
    SurfaceProfile p;
    if (count < 2) return p;
    p.distances.resize(count);
    p.z.resize(count);
    const SurfaceGrid surface(nodes);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / (count - 1);
        const double x = from.x + t * (to.x - from.x), y = from.y + t * (to.y - from.y);
        p.distances[i] = std::hypot(x - from.x, y - from.y);
        p.z[i] = surface.zAt(x, y);
    }
    return p;
}

double FitCornersToProfile(std::array<float3d, 4>& corners, const SurfaceProfile& profile) {
    const double h = std::abs(corners[3].z - corners[0].z);
    if (profile.z.empty()) return h;
    const auto [lo, hi] = std::minmax_element(profile.z.begin(), profile.z.end());
    corners[0].z = corners[1].z = *lo;
    corners[2].z = corners[3].z = *hi + h;
    return h;
}

} // namespace qv
