/*
 * Writes and reads values as a flat sequence of 8-byte doubles, integers and characters included.
 * Composite values are built from the basic calls, so each read must take its fields in the order
 * the matching write put them. The reader works on a window of bytes refilled from a source, and
 * throws StreamError when data run out or a value fails its check.
 */
#include "common/double_stream.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace qv {

// readDouble copies the stored bytes straight into a double, with no byte swapping.
static_assert(std::endian::native == std::endian::little, "the double stream assumes a little-endian host");

void DoubleWriter::writeString(std::string_view s) {
    // Unsigned bytes keep codes at 0 to 255: 0xE9 is written as 233, where a signed char would
    // give -23, which readString refuses.
    writeInt(static_cast<std::int64_t>(s.size()));
    for (unsigned char c : s) writeDouble(static_cast<double>(c));
}

void DoubleWriter::writeComplex(const complex& c) {
    writeDouble(c.re);
    writeDouble(c.im);
}

void DoubleWriter::writeFloat3d(const float3d& p) {
    writeDouble(p.x);
    writeDouble(p.y);
    writeDouble(p.z);
    writeDouble(p.w);
    writeInt(p.node);
}

bool DoubleReader::fillFromSource(std::size_t n) {
    // The bytes read are let go, so a long stream never sits in memory whole.
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(pos_));
    dropped_ += pos_;
    pos_ = 0;
    while (window_.size() < n)
        if (!source_->more(window_)) break;
    // Growing the window may move its storage, so the pointer and size are taken again. When the
    // source ends early the shorter window stays and the result is false.
    data_ = window_.data();
    size_ = window_.size();
    return size_ >= n;
}

double DoubleReader::readDouble() {
    if (!fill(8)) throw StreamError("file is damaged: unexpected end of data");
    double v;
    std::memcpy(&v, data_ + pos_, 8);
    pos_ += 8;
    return v;
}

// The range is checked before the cast, which is undefined for values that do not fit; -3.7 gives
// -3.
std::int64_t DoubleReader::readInt() {
    const double v = readDouble();
    // 2^63 is the first double past the int64 range.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        throw StreamError("file is damaged: integer value out of range");
    return static_cast<std::int64_t>(v); // truncation, as the format prescribes
}

std::int64_t DoubleReader::readIntIn(std::int64_t lo, std::int64_t hi) {
    const std::int64_t v = readInt();
    if (v < lo || v > hi) throw StreamError("file is damaged: integer value out of range");
    return v;
}

bool DoubleReader::readBool() {
    const double v = readDouble();
    if (std::isnan(v)) throw StreamError("file is damaged: boolean is not a number");
    // Truncation comes first, so 0.5 reads as false and -1 as true.
    return std::trunc(v) != 0.0;
}

std::string DoubleReader::readString() {
    const std::size_t n = readCount(1);
    std::string s;
    // Reserves no more than the characters already in the window; the rest grows as data arrive.
    s.reserve(std::min(n, (size_ - pos_) / 8));
    for (std::size_t i = 0; i < n; ++i) {
        const double c = readDouble();
        // Written as a negation so that NaN is refused too.
        if (!(c >= 0.0 && c < 256.0)) throw StreamError("file is damaged: character code out of range");
        s.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return s;
}

complex DoubleReader::readComplex() {
    complex c;
    c.re = readDouble();
    c.im = readDouble();
    return c;
}

float3d DoubleReader::readFloat3d() {
    float3d p;
    p.x = readDouble();
    p.y = readDouble();
    p.z = readDouble();
    p.w = readDouble();
    p.node = static_cast<std::int32_t>(readIntIn(INT32_MIN, INT32_MAX));
    return p;
}

std::size_t DoubleReader::readCount(std::size_t minDoublesPerElement, std::size_t elementBytes) {
    const double v = readDouble();
    if (!std::isfinite(v) || v < 0.0 || v != std::floor(v))
        throw StreamError("file is damaged: bad element count");
    const std::size_t perElement = minDoublesPerElement == 0 ? 1 : minDoublesPerElement;
    // With 10 doubles left and 4 per element, a count of 2 passes and 3 throws, before the caller
    // allocates anything from it.
    if (v > static_cast<double>(remainingDoubles() / perElement))
        throw StreamError("file is damaged: element count larger than the data left");
    if (memoryBound_ && elementBytes > 0 && v > static_cast<double>(remainingBytes() / elementBytes))
        throw StreamError("file is damaged: element count larger than the data left can back in memory");
    return static_cast<std::size_t>(v);
}

} // namespace qv
