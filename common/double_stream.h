#pragma once

// The binary files of the system (project, borehole and sequencer files, engine job and result
// files) are flat little-endian streams of 8-byte IEEE doubles:
//  - integers, booleans and characters are stored as their numeric value;
//  - a string is its length followed by one double per byte;
//  - an array is its element count followed by its elements, nested arrays recursively;
//  - a complex value is two doubles (re, im).
// The reader checks every count against the bytes left before it allocates anything, so a short
// or damaged file ends in a StreamError, never in a crash or a huge allocation.

#include "common/types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv {

/// Thrown by DoubleReader on a truncated stream, a bad count or a value out of its range.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
} // namespace detail

/// Appends doubles to a growing byte buffer. Not thread safe.
class DoubleWriter {
public:
    void writeDouble(double v) {
        const std::size_t n = bytes_.size();
        bytes_.resize(n + 8);
        std::memcpy(bytes_.data() + n, &v, 8);
    }
    /// Appends `count` doubles as they lie in memory (the stream is little-endian like the host).
    void writeDoubles(const double* values, std::size_t count) {
        const std::size_t n = bytes_.size();
        bytes_.resize(n + 8 * count);
        if (count) std::memcpy(bytes_.data() + n, values, 8 * count);
    }
    void writeInt(std::int64_t v) { writeDouble(static_cast<double>(v)); }
    void writeBool(bool v) { writeDouble(v ? 1.0 : 0.0); }
    /// Length, then one double per byte (bytes are unsigned, 0..255).
    void writeString(std::string_view s);
    void writeComplex(const complex& c);
    /// x, y, z, w and the node number as five doubles.
    void writeFloat3d(const float3d& p);

    /// Any supported element type or nested vector of them.
    template <class T> void write(const T& v) {
        if constexpr (detail::IsVector<T>::value) {
            writeInt(static_cast<std::int64_t>(v.size()));
            if constexpr (std::is_same_v<typename T::value_type, double>)
                writeDoubles(v.data(), v.size());
            else
                for (const auto& e : v) write(static_cast<const typename T::value_type&>(e));
        } else if constexpr (std::is_same_v<T, bool>) {
            writeBool(v);
        } else if constexpr (std::is_integral_v<T>) {
            writeInt(static_cast<std::int64_t>(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            writeDouble(static_cast<double>(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
            writeString(v);
        } else if constexpr (std::is_same_v<T, complex>) {
            writeComplex(v);
        } else if constexpr (std::is_same_v<T, float3d>) {
            writeFloat3d(v);
        } else {
            static_assert(sizeof(T) == 0, "type not supported by the double stream");
        }
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> takeBytes() { return std::move(bytes_); }
    std::size_t size() const { return bytes_.size(); }
    void reserve(std::size_t nbytes) { bytes_.reserve(nbytes); }

private:
    std::vector<std::uint8_t> bytes_;
};

/// A stream whose bytes arrive in pieces (an inflating file): the reader takes the next piece
/// only when it needs it, so the bytes held never run ahead of what the items read can use.
class DoubleSource {
public:
    virtual ~DoubleSource() = default;
    /// Appends the next bytes of the stream to `buffer` (at least one); false at its end. Throws
    /// StreamError for a damaged stream or one that passes its limit.
    virtual bool more(std::vector<std::uint8_t>& buffer) = 0;
    /// The most bytes the stream may still give after those handed out so far.
    virtual std::size_t mostLeft() const = 0;
};

/// Reads doubles from a byte range that it does not own (the range must outlive the reader), or
/// from a DoubleSource piece by piece.
class DoubleReader {
public:
    DoubleReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit DoubleReader(const std::vector<std::uint8_t>& bytes) : DoubleReader(bytes.data(), bytes.size()) {}
    // The reader borrows its bytes: a temporary buffer would dangle.
    explicit DoubleReader(std::vector<std::uint8_t>&&) = delete;
    /// Reads from `source` (borrowed; it must outlive the reader). Counts are then checked against
    /// the bytes the source may still give (DoubleSource::mostLeft).
    explicit DoubleReader(DoubleSource& source) : source_(&source) {}

    double readDouble();
    /// An integer stored as a double, read back by truncation; it must be finite and fit 64 bits.
    std::int64_t readInt();
    /// As readInt, and the value must lie in [lo, hi].
    std::int64_t readIntIn(std::int64_t lo, std::int64_t hi);
    bool readBool();
    std::string readString();
    complex readComplex();
    float3d readFloat3d();

    /// An element count: integral, not negative, and at most the number of elements of at least
    /// `minDoublesPerElement` doubles that the bytes left can still hold. With lists bounded by
    /// memory, also at most the number of elements of `elementBytes` in memory that fit in them.
    std::size_t readCount(std::size_t minDoublesPerElement = 1, std::size_t elementBytes = 0);

    /// Bounds every list also by the memory of its elements (see readCount): an element that takes
    /// one double in the stream (an empty string or inner array) takes three or four times that in
    /// memory, so a long list of them could otherwise take several times the bytes that back it.
    /// Only for formats in which such lists are short.
    void boundListsByMemory() { memoryBound_ = true; }

    template <class T> T read() {
        if constexpr (detail::IsVector<T>::value) {
            using E = typename T::value_type;
            const std::size_t n = readCount(minDoubles<E>(), sizeof(E));
            T out;
            // Never more room than the bytes at hand can fill: a streamed count is only a bound.
            out.reserve(std::min(n, (size_ - pos_) / (8 * minDoubles<E>())));
            for (std::size_t i = 0; i < n; ++i) out.push_back(read<E>());
            return out;
        } else if constexpr (std::is_same_v<T, bool>) {
            return readBool();
        } else if constexpr (std::is_integral_v<T>) {
            return static_cast<T>(readIntIn(static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                                            static_cast<std::int64_t>(std::numeric_limits<T>::max())));
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(readDouble());
        } else if constexpr (std::is_same_v<T, std::string>) {
            return readString();
        } else if constexpr (std::is_same_v<T, complex>) {
            return readComplex();
        } else if constexpr (std::is_same_v<T, float3d>) {
            return readFloat3d();
        } else {
            static_assert(sizeof(T) == 0, "type not supported by the double stream");
        }
    }

    /// Bytes read so far.
    std::size_t position() const { return dropped_ + pos_; }
    /// The bytes left; for a source, the most it may still give.
    std::size_t remainingBytes() const {
        const std::size_t here = size_ - pos_;
        if (!source_) return here;
        const std::size_t more = source_->mostLeft();
        return more > SIZE_MAX - here ? SIZE_MAX : here + more;
    }
    std::size_t remainingDoubles() const { return remainingBytes() / 8; }
    /// True when no byte is left (a source is asked for more first).
    bool atEnd() { return pos_ >= size_ && !fill(1); }

private:
    template <class E> static constexpr std::size_t minDoubles() {
        if constexpr (std::is_same_v<E, complex>) return 2;
        else if constexpr (std::is_same_v<E, float3d>) return 5;
        else return 1; // a scalar, or a nested array or string (at least its count)
    }

    /// True when at least `n` bytes are at hand, taking pieces from the source as needed.
    bool fill(std::size_t n) {
        if (size_ - pos_ >= n) return true;
        return source_ && fillFromSource(n);
    }
    bool fillFromSource(std::size_t n);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    DoubleSource* source_ = nullptr;   ///< not owned; null for a byte range
    std::vector<std::uint8_t> window_; ///< the source's bytes not yet read
    std::size_t dropped_ = 0;          ///< bytes of the source read and let go
    bool memoryBound_ = false;         ///< see boundListsByMemory
};

} // namespace qv
