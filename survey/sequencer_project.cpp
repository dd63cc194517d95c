/*
 * Converts a sequencer design to and from a stream of doubles and keeps that stream in a project
 * file. The layout is described by transferDesign, which runs with WriterIo to save and with
 * ReaderIo to load, so both directions follow the same field order. Loading goes through three
 * stages: the marker, the structure with its ranges and list counts, and then checkMeaning for the
 * relations between values. They work on a fresh design that replaces the caller's only at the
 * end, and faults travel as StreamError until ReadSequenceProjectBytes turns them into an error
 * text.
 */
#include "survey/sequencer_project.h"

#include "common/atomic_file.h"
#include "core/electrode_spacing.h"
#include "core/number_text.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

// Held in 64 bits to match the bounds of ReadSwzInt, which compares before anything is narrowed to
// 32 bits.
constexpr std::int64_t IntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t IntMin = std::numeric_limits<std::int32_t>::min();

// The fewest doubles an element of each list takes, which bounds its count by the bytes left.
constexpr std::size_t CableDoubles = 4;       // spacing, electrode count, two list counts
// These counts must follow transferDesign: a figure larger than what an element really takes would
// make ReadSwzCount refuse good files.
constexpr std::size_t ElectrodeDoubles = 6;   // x, y, z, number, skp, rmt
constexpr std::size_t SequenceDoubles = 10;   // eight settings, the name's length, the count
constexpr std::size_t MeasurementDoubles = 9; // A, B, M, N, skip, pseudo-depth, x, y, K

// Offers the same member functions as ReaderIo, which is what transferDesign relies on. The
// parameters are references because the reader assigns through them; here they are only read.
class WriterIo {
public:
    DoubleWriter out;

    void real(double& v) { WriteSwzDouble(out, v); }
    // The bounds are ignored on writing, so a value outside them is stored as it is and refused
    // only when the file is loaded.
    void integer(std::int32_t& v, std::int64_t, std::int64_t) { WriteSwzInt(out, v); }
    void flag(bool& v) { WriteSwzByte(out, v ? 1 : 0); }
    void text(std::string& v) { WriteSwzString(out, v); }
    void point(double& x, double& y) { WriteSwzPoint(out, {x, y}); }
    template <class T, class F> void list(std::vector<T>& items, std::size_t, F each) {
        WriteSwzInt(out, static_cast<std::int64_t>(items.size()));
        for (T& item : items) each(item);
    }
};

// Fills the fields from the stream, in the order in which transferDesign names them. It keeps a
// reference to the DoubleReader, which must outlive it.
class ReaderIo {
public:
    explicit ReaderIo(DoubleReader& in) : in_(in) {}

    void real(double& v) { v = ReadSwzDouble(in_); }
    void integer(std::int32_t& v, std::int64_t lo, std::int64_t hi) {
        v = static_cast<std::int32_t>(ReadSwzInt(in_, lo, hi));
    }
    void flag(bool& v) { v = ReadSwzByte(in_) != 0; }
    void text(std::string& v) { v = ReadSwzString(in_); }
    void point(double& x, double& y) {
        const complex p = ReadSwzPoint(in_);
        x = p.re;
        y = p.im;
    }
    template <class T, class F> void list(std::vector<T>& items, std::size_t minDoubles, F each) {
        // The count is checked against the data left before the resize, so a damaged count cannot
        // ask for an arbitrarily large list. The new elements start with their defaults, and
        // fields that transferDesign does not name keep them.
        items.resize(ReadSwzCount(in_, minDoubles));
        for (T& item : items) each(item);
    }

private:
    DoubleReader& in_;
};

/// Everything after the marker, in file order.
template <class Io> void transferDesign(Io& io, SequencerDesign& d) {
    // The order of the calls is the file format: moving, adding or dropping one changes what
    // existing files mean. The ranges given here are the ones that need no other value; -1 stands
    // for "none" and is let through.
    io.integer(d.activeCable, -1, IntMax);
    io.integer(d.activeSequence, -1, IntMax);
    io.list(d.Cables, CableDoubles, [&io](cable& c) {
        io.real(c.spacing);
        io.integer(c.electrodeCount, 0, IntMax);
        io.list(c.electrodes, ElectrodeDoubles, [&io](cableelectrode& e) {
            io.point(e.x, e.y);
            io.real(e.z);
            io.integer(e.number, IntMin, IntMax);
            io.flag(e.skp);
            io.flag(e.rmt);
        });
        io.list(c.sequences, SequenceDoubles, [&io](sequence& s) {
            // The upper bound lets checkMeaning cast the value to SequencerArray without a further
            // test.
            io.integer(s.array, 0, SequencerArrayCount - 1);
            io.integer(s.subarray, -1, IntMax);
            io.flag(s.unstableCheck);
            io.flag(s.addReciprocity);
            io.real(s.minDip);
            io.real(s.maxDip);
            io.real(s.maxK);
            io.integer(s.geometry, -1, IntMax);
            io.text(s.name);
            // `work` is not stored, being a mark used only during generation, so it is false after
            // loading.
            io.list(s.measurements, MeasurementDoubles, [&io](measrec& m) {
                io.integer(m.a, -1, IntMax);
                io.integer(m.b, -1, IntMax);
                io.integer(m.m, -1, IntMax);
                io.integer(m.n, -1, IntMax);
                io.flag(m.skip);
                io.real(m.psdepth);
                io.point(m.x, m.y);
                io.real(m.k);
            });
        });
    });
}

/// What the structure alone does not ensure: indices inside their tables, counts that agree.
void checkMeaning(const SequencerDesign& d) {
    auto damaged = [](const std::string& what) { throw StreamError("file is damaged: " + what); };
    const auto cables = static_cast<std::int64_t>(d.Cables.size());
    // Only the upper end needs a test, as the reader has already refused values below -1.
    if (d.activeCable >= cables) damaged("the active cable is not in the list");
    if (d.activeCable < 0 && d.activeSequence != -1) damaged("an active sequence without an active cable");
    for (const cable& c : d.Cables) {
        if (!(c.spacing > 0.0)) damaged("a cable spacing is not above 0");
        // The cast to unsigned is sound because the count was read with a lower bound of 0. The
        // equality also shows that the list size fits the 32-bit `electrodes` below.
        if (static_cast<std::size_t>(c.electrodeCount) != c.electrodes.size())
            damaged("a cable's electrode count differs from its electrode list");
        // Electrodes a hair apart make every distance and factor of "Modelling" overflow.
        std::vector<std::array<double, 3>> positions;
        for (const cableelectrode& e : c.electrodes) positions.push_back({e.x, e.y, e.z});
        if (const auto pair = TooClosePoints(positions))
            damaged("electrodes " + std::to_string(pair->first + 1) + " and " + std::to_string(pair->second + 1) +
                    " of a cable lie closer than " + FloatToTextShortest(MinElectrodeSpacing) + " m");
        const auto electrodes = static_cast<std::int32_t>(c.electrodes.size());
        for (const sequence& s : c.sequences) {
            const auto array = static_cast<SequencerArray>(s.array);
            // The sizes are made signed so that -1 compares as less than them. For an array
            // without a list the size is 0, and -1 is then the one value that passes.
            const auto subArrays = static_cast<std::int32_t>(SequencerSubArrayItems(array).size());
            const auto geometries = static_cast<std::int32_t>(SequencerGeometryItems(array).size());
            if (s.subarray >= subArrays) damaged("a sub-array outside the array's list");
            if (s.geometry >= geometries) damaged("a geometry outside the array's list");
            for (const measrec& m : s.measurements) {
                // B and N may be -1, an electrode at infinity; A and M must be real electrodes.
                if (m.a < 0 || m.m < 0) damaged("a measurement without A or M");
                for (std::int32_t e : {m.a, m.b, m.m, m.n})
                    if (e >= electrodes) damaged("a measurement electrode outside its cable");
            }
        }
    }
    // Without an active cable the sequence index was already required to be -1 above, so only this
    // case is left.
    if (const cable* active = d.ActiveCable())
        if (d.activeSequence >= static_cast<std::int64_t>(active->sequences.size()))
            damaged("the active sequence is not in the list");
}

} // namespace

void WriteSwzDouble(DoubleWriter& out, double value) { out.writeDouble(value); }
void WriteSwzInt(DoubleWriter& out, std::int64_t value) { out.writeDouble(static_cast<double>(value)); }
// The mask keeps the value within the 0..127 that ReadSwzByte accepts: 200 would be stored as 72.
void WriteSwzByte(DoubleWriter& out, std::uint8_t value) { out.writeDouble(static_cast<double>(value & 0x7F)); }

void WriteSwzString(DoubleWriter& out, const std::string& text) {
    WriteSwzInt(out, static_cast<std::int64_t>(text.size()));
    // Going through unsigned char gives codes 0..255 even where char is signed; a negative code
    // would be refused on reading.
    for (unsigned char c : text) out.writeDouble(static_cast<double>(c));
}

void WriteSwzPoint(DoubleWriter& out, complex point) {
    out.writeDouble(point.re);
    out.writeDouble(point.im);
}

double ReadSwzDouble(DoubleReader& in) {
    const double v = in.readDouble();
    if (!std::isfinite(v)) throw StreamError("file is damaged: a value is not a finite number");
    return v;
}

std::int64_t ReadSwzInt(DoubleReader& in, std::int64_t lo, std::int64_t hi) {
    // ReadSwzDouble has already refused NaN, which would slip through both comparisons below. The
    // range is tested on the double because converting one that does not fit an integer is
    // undefined; 2.6 is taken as 3.
    const double v = std::nearbyint(ReadSwzDouble(in));
    if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
        throw StreamError("file is damaged: an integer out of range");
    return static_cast<std::int64_t>(v);
}

std::uint8_t ReadSwzByte(DoubleReader& in) { return static_cast<std::uint8_t>(ReadSwzInt(in, 0, 127)); }

std::string ReadSwzString(DoubleReader& in) {
    const std::size_t n = ReadSwzCount(in, 1);
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(static_cast<unsigned char>(ReadSwzInt(in, 0, 255))));
    return s;
}

complex ReadSwzPoint(DoubleReader& in) {
    complex p;
    p.re = ReadSwzDouble(in);
    p.im = ReadSwzDouble(in);
    return p;
}

std::size_t ReadSwzCount(DoubleReader& in, std::size_t minDoublesPerElement) {
    const auto n = static_cast<std::size_t>(ReadSwzInt(in, 0, std::numeric_limits<std::int64_t>::max() / 2));
    // Dividing the data left avoids a product that could overflow. With 100 doubles left and 9 per
    // element, 11 elements pass and 12 do not; the maximum with 1 prevents a division by zero.
    if (n > in.remainingDoubles() / std::max<std::size_t>(minDoublesPerElement, 1))
        throw StreamError("file is damaged: a list longer than the data left");
    return n;
}

std::vector<std::uint8_t> SequenceProjectBytes(const SequencerDesign& design) {
    WriterIo io;
    WriteSwzDouble(io.out, SwzMarker);
    // The writer only reads through the shared description.
    transferDesign(io, const_cast<SequencerDesign&>(design));
    return io.out.takeBytes();
}

bool ReadSequenceProjectBytes(const std::vector<std::uint8_t>& bytes, SequencerDesign& design, std::string& error) {
    try {
        DoubleReader in(bytes);
        // Read without the finiteness test, and compared in negated form, so that NaN or infinity
        // also counts as a foreign file and not as a damaged project.
        const double marker = in.readDouble();
        if (!(marker >= SwzMarker && marker <= SwzNewestMarker)) {
            error = "it is not a sequence project";
            return false;
        }
        SequencerDesign fresh;
        ReaderIo io(in);
        transferDesign(io, fresh);
        checkMeaning(fresh);
        // Reached only when every stage has passed; an exception before this point leaves the
        // caller's design alone.
        design = std::move(fresh);
        return true;
    } catch (const StreamError& e) {
        error = e.what();
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
    }
    return false;
}

bool SaveSequenceProject(const std::string& path, const SequencerDesign& design, std::string& error) {
    std::string reason;
    if (writeFileAtomically(path, SequenceProjectBytes(design), &reason)) return true;
    error = "The file " + path + " cannot be written (" + reason + ")";
    return false;
}

bool LoadSequenceProject(const std::string& path, SequencerDesign& design, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    // An empty answer means that the file was read; otherwise it holds the reason.
    if (std::string why = readBoundedFile(path, bytes); !why.empty()) {
        error = "The file " + path + " cannot be read: " + why;
        return false;
    }
    removeStaleTemporaries(path);
    // `reason` is kept apart from `error` so that the message can name the file around it.
    if (ReadSequenceProjectBytes(bytes, design, reason)) return true;
    error = "The file " + path + " was not loaded: " + reason + "; the design is as it was";
    return false;
}

} // namespace qv
