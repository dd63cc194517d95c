#pragma once

// A uniform grid of buckets over a rectangle holding the indices of items (points or boxes), so a
// look-up near a point visits the few items around it instead of all of them. A bucket's column
// and row never decrease as the coordinate grows, so an item whose box holds a point is always in
// the point's bucket, points on the box's edges included: searches that must pick exactly the item
// a pass over all items would pick can rely on that.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

/// The box around the finite points given to `include` (all zero without one), to size buckets by.
struct FiniteBox {
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    bool any = false;
    void include(double x, double y);
};

class BoxBuckets {
public:
    /// About `items` buckets over [x0, x1] x [y0, y1]. A range that is empty, not finite or too
    /// wide for doubles gets a single column (or row).
    BoxBuckets(double x0, double x1, double y0, double y1, std::size_t items);
    BoxBuckets(const FiniteBox& box, std::size_t items) : BoxBuckets(box.x0, box.x1, box.y0, box.y1, items) {}

    /// Files `item` in every bucket the box [x0, x1] x [y0, y1] meets; coordinates outside the
    /// range count as its edge. Items must come in ascending order; call `finish` after the last.
    void add(std::int32_t item, double x0, double x1, double y0, double y1);
    void finish();

    int column(double x) const;
    int row(double y) const;
    int columns() const { return nx_; }
    int rows() const { return ny_; }

    /// The items filed in bucket (column, row), ascending.
    const std::int32_t* begin(int column, int row) const { return items_.data() + start_[bucket(column, row)]; }
    const std::int32_t* end(int column, int row) const { return items_.data() + start_[bucket(column, row) + 1]; }

    /// Calls f(item) for every item of the buckets that the box [x0, x1] x [y0, y1] meets; an item
    /// filed in several of them comes once per bucket.
    template <class F>
    void forEachNear(double x0, double x1, double y0, double y1, F&& f) const {
        const int c1 = column(x1), r1 = row(y1);
        for (int r = row(y0); r <= r1; ++r)
            for (int c = column(x0); c <= c1; ++c)
                for (const std::int32_t* p = begin(c, r); p != end(c, r); ++p) f(*p);
    }

    /// Number of buckets the box meets: callers fall back to a plain pass when it is most of them.
    std::size_t bucketsMeeting(double x0, double x1, double y0, double y1) const {
        return static_cast<std::size_t>(column(x1) - column(x0) + 1) * static_cast<std::size_t>(row(y1) - row(y0) + 1);
    }
    std::size_t bucketCount() const { return static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_); }

private:
    std::size_t bucket(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(column);
    }

    double x0_, y0_;
    double xScale_ = 0.0, yScale_ = 0.0; ///< buckets per unit; 0 with a single column or row
    int nx_ = 1, ny_ = 1;
    std::vector<std::size_t> start_;                        ///< first entry of each bucket, then the end
    std::vector<std::int32_t> items_;                       ///< entries bucket by bucket
    std::vector<std::pair<std::size_t, std::int32_t>> pending_; ///< (bucket, item) until `finish`
};

} // namespace qv
