#include "core/box_buckets.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

/// Buckets per unit along a range of `cells` buckets; 0 (one bucket) when the range cannot be cut.
double scaleOf(double lo, double hi, int cells) {
    const double width = hi - lo;
    if (cells <= 1 || !std::isfinite(width) || !(width > 0.0)) return 0.0;
    const double s = cells / width;
    return std::isfinite(s) ? s : 0.0;
}

/// Bucket of a coordinate: floor and clamp of a product by a positive constant, both monotone.
int cellOf(double c, double lo, double scale, int cells) {
    if (scale == 0.0) return 0;
    const double t = std::floor((c - lo) * scale);
    if (!(t > 0.0)) return 0; // NaN too
    if (t >= cells - 1) return cells - 1;
    return static_cast<int>(t);
}

} // namespace

void FiniteBox::include(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x0 = any ? std::min(x0, x) : x;
    x1 = any ? std::max(x1, x) : x;
    y0 = any ? std::min(y0, y) : y;
    y1 = any ? std::max(y1, y) : y;
    any = true;
}

BoxBuckets::BoxBuckets(double x0, double x1, double y0, double y1, std::size_t items) : x0_(x0), y0_(y0) {
    const double w = x1 - x0, h = y1 - y0;
    const double n = static_cast<double>(std::max<std::size_t>(items, 1));
    const bool wide = std::isfinite(w) && w > 0.0, tall = std::isfinite(h) && h > 0.0;
    double nx = 1.0, ny = 1.0;
    if (wide && tall) {
        const double ratio = std::clamp(w / h, 1.0 / n, n); // finite: both are positive and finite
        nx = std::sqrt(n * ratio);
        ny = n / std::max(nx, 1.0);
    } else if (wide) {
        nx = n;
    } else if (tall) {
        ny = n;
    }
    // At most about one bucket per item (and never more than 2^24 along one side).
    nx_ = static_cast<int>(std::clamp(std::ceil(nx), 1.0, 16777216.0));
    ny_ = static_cast<int>(std::clamp(std::ceil(ny), 1.0, 16777216.0));
    while (static_cast<double>(nx_) * ny_ > 2.0 * n + 2.0) {
        if (nx_ >= ny_) nx_ = std::max(nx_ / 2, 1);
        else ny_ = std::max(ny_ / 2, 1);
    }
    xScale_ = scaleOf(x0, x1, nx_);
    yScale_ = scaleOf(y0, y1, ny_);
    if (xScale_ == 0.0) nx_ = 1;
    if (yScale_ == 0.0) ny_ = 1;
    start_.assign(bucketCount() + 1, 0);
}

int BoxBuckets::column(double x) const { return cellOf(x, x0_, xScale_, nx_); }
int BoxBuckets::row(double y) const { return cellOf(y, y0_, yScale_, ny_); }

void BoxBuckets::add(std::int32_t item, double x0, double x1, double y0, double y1) {
    const int c1 = column(x1), r1 = row(y1);
    for (int r = row(y0); r <= r1; ++r)
        for (int c = column(x0); c <= c1; ++c) pending_.emplace_back(bucket(c, r), item);
}

void BoxBuckets::finish() {
    // Counting sort by bucket keeps the items of a bucket in the order they were added.
    std::fill(start_.begin(), start_.end(), 0);
    for (const auto& e : pending_) ++start_[e.first + 1];
    for (std::size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
    items_.assign(pending_.size(), 0);
    std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
    for (const auto& e : pending_) items_[next[e.first]++] = e.second;
    pending_.clear();
    pending_.shrink_to_fit();
}

} // namespace qv
