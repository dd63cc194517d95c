/*
 * Locates and places the background picture of a section, and thins out points that lie too close
 * together. ReadSecFile resolves the picture through FindFileBeside and fills a SecFile, which
 * RectFromSecFile turns into drawing coordinates; RectFromAxes does the same from axis limits.
 * CornersFromRect undoes the y factor and offset to get corners back from a rectangle.
 * DistinctPoints works on its own and shares no state with the rest.
 */
#include "charts/section_background.h"

#include "charts/text_file.h"
#include "common/atomic_file.h"
#include "core/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace qv {

namespace {

bool isFile(const std::string& path) {
    // The error code overload reports a failed lookup as false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A bare file name gives ".", so the picture is then looked for in the current directory.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// The path as written wins; only if it is no file is its last component tried in the folder. An
// empty result means neither exists.
std::string FindFileBeside(const std::string& path, const std::string& folder) {
    if (isFile(path)) return path;
    // Both separators count, so a name stored as C:\pics\map.png still yields map.png on a system
    // that uses forward slashes.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || folder.empty()) return {};
    const std::string beside = folder + (folder.back() == '/' ? "" : "/") + name;
    return isFile(beside) ? beside : std::string();
}

// Fills `out` only after every check has passed, so a failure leaves it untouched. `error` may be
// null.
bool ReadSecFile(const std::string& path, SecFile& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readBoundedFile(path, bytes, MaxSecFileBytes); !why.empty())
        return fail("The file " + path + " cannot be read: " + why + ".");
    removeStaleTemporaries(path);
    const std::string text(bytes.begin(), bytes.end());
    const auto lines = splitTextLines(text);
    if (lines.empty()) return fail("The file " + path + " names no picture.");
    const std::string named = trimmed(lines[0]);
    const std::string picture = FindFileBeside(named, folderOf(path));
    if (picture.empty()) return fail("The picture " + named + " named in " + path + " was not found.");
    std::string lower = lines.size() > 1 ? std::string(lines[1]) : std::string();
    // Lower case lets "KM" and "Km" match the unit search below. The cast is needed because
    // tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const arofdoubleM corners = ParseDoubles(lower);
    if (corners.size() != 4) return fail("The second line of " + path + " must hold the four corner numbers.");
    for (double v : corners)
        if (!std::isfinite(v)) return fail("The corners in " + path + " are not numbers.");
    out.picture = picture;
    out.corner1 = {corners[0], corners[1]};
    out.corner2 = {corners[2], corners[3]};
    out.kilometres = lower.find("km") != std::string::npos;
    return true;
}

BackgroundRect RectFromAxes(double xMin, double xMax, double yMin, double yMax, double yFactor, double yOffset) {
    return {xMin, (yMin + yOffset) * yFactor, xMax, (yMax + yOffset) * yFactor};
}

// Kilometres become metres before the offset is added, so the offset is in metres here: a corner y
// of 2 km with offset 100 and factor -1 gives -2100.
BackgroundRect RectFromSecFile(const SecFile& sec, double yFactor, double yOffset) {
    const double w = sec.kilometres ? 1000.0 : 1.0;
    return {w * sec.corner1.re, (w * sec.corner1.im + yOffset) * yFactor, w * sec.corner2.re,
            (w * sec.corner2.im + yOffset) * yFactor};
}

// The inverse of the y mapping: -2100 with factor -1 and offset 100 gives 2000. The corners stay
// in metres even if they were read as kilometres.
void CornersFromRect(const BackgroundRect& rect, double yFactor, double yOffset, complex& corner1, complex& corner2) {
    // A zero factor cannot be inverted, so it is treated as 1 to avoid dividing by zero.
    const double f = yFactor != 0.0 ? yFactor : 1.0;
    corner1 = {rect.left, rect.top / f - yOffset};
    corner2 = {rect.right, rect.bottom / f - yOffset};
}

// Goes through the points in order and drops one that is nearer than minDistance in X and Y to any
// earlier point; Z is ignored. The first point is always kept, and a distance of 0 keeps even
// exact duplicates.
std::vector<bool> DistinctPoints(const ar3d& points, double minDistance) {
    std::vector<bool> keep(points.size(), true);
    if (points.empty()) return keep;
    // Points hashed into cells of the minimum distance: only the 3 x 3 cells around a point can
    // hold one that is too close.
    const double cell = minDistance > 0.0 ? minDistance : 1.0;
    // Cell indices are clamped so that far-off or non-finite coordinates stay representable.
    auto index = [&](double v) {
        // Floor rather than truncation keeps cells equally wide across zero: -0.5 falls in cell
        // -1, not in cell 0 with 0.5.
        const double c = std::floor(v / cell);
        return static_cast<std::int64_t>(std::isfinite(c) ? std::clamp(c, -1e15, 1e15) : 0.0);
    };
    auto key = [&](double x, double y) { return std::pair<std::int64_t, std::int64_t>(index(x), index(y)); };
    struct Hash {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
            return std::hash<std::int64_t>()(k.first * 73856093LL ^ k.second * 19349663LL);
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>, Hash> grid;
    const double d2 = minDistance * minDistance;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const dVertex3d& p = points[i];
        const auto [cx, cy] = key(p.X, p.Y);
        for (std::int64_t dx = -1; dx <= 1 && keep[i]; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && keep[i]; ++dy) {
                const auto it = grid.find({cx + dx, cy + dy});
                if (it == grid.end()) continue;
                for (std::size_t j : it->second) {
                    const double ex = points[j].X - p.X, ey = points[j].Y - p.Y;
                    // The comparison is strict, so points exactly minDistance apart both stay. The
                    // break leaves only this cell; the keep[i] tests end the two outer loops.
                    if (ex * ex + ey * ey < d2) {
                        keep[i] = false;
                        break;
                    }
                }
            }
        // With minDistance 1 and points at x = 0, 0.6 and 1.2, the second is dropped, and so is
        // the third, being 0.6 from the second. Adding the point after the search keeps it from
        // matching itself.
        grid[{cx, cy}].push_back(i); // skipped points still push later ones away
    }
    return keep;
}

} // namespace qv
