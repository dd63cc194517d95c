/*
 * Writes the engine's answer to one job and checks it on reading. encodeResult puts a three-item
 * header before the values and, for an inversion, the models; decodeResult reads in the same
 * order, compares each part with what the job makes it expect and returns a reason at the first
 * mismatch. The values carry no count of their own, so both sides must agree on the number of
 * data.
 */
#include "common/result_file.h"

#include "common/double_stream.h"

namespace qv {

namespace {

// True when `a` is a full box of the given cell counts.
bool hasShape(const JobCells& a, const std::array<std::size_t, 3>& shape) {
    // A zero count fails even where zero is expected, so the default modelShape of {0, 0, 0}
    // matches no model.
    if (a.size() != shape[0] || a.empty()) return false;
    for (const auto& plane : a) {
        if (plane.size() != shape[1] || plane.empty()) return false;
        for (const auto& column : plane)
            if (column.size() != shape[2] || column.empty()) return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeResult(const ResultHeader& header, const std::vector<double>& values,
                                       const JobCells* model, const JobCells* otherModel) {
    DoubleWriter w;
    w.writeInt(header.jobMode);
    w.writeInt(header.dataKind);
    w.writeBool(header.joint);
    for (double v : values) w.writeDouble(v);
    if (header.jobMode == 1) {
        w.write(*model);
        if (header.joint) w.write(*otherModel);
    }
    return w.takeBytes();
}

std::string decodeResult(const std::vector<std::uint8_t>& bytes, const ResultExpectation& expected, JobResult& out) {
    try {
        DoubleReader r(bytes);
        const std::int64_t mode = r.readInt();
        const std::int64_t kind = r.readInt();
        const bool joint = r.readBool();
        if (mode != expected.header.jobMode || kind != expected.header.dataKind || joint != expected.header.joint)
            return "it answers another job (mode " + std::to_string(mode) + ", data kind " + std::to_string(kind) +
                   (joint ? ", joint" : "") + ")";
        // A header mismatch leaves `out` untouched, but a later refusal can leave it partly
        // filled: use it only when the returned text is empty.
        out.header = expected.header;
        const std::size_t perDatum = joint ? 2 : 1;
        // Checked before the resize, so a short file is refused without allocating for it: 100
        // data in a joint run need 200 doubles.
        if (r.remainingDoubles() < expected.dataCount * perDatum) return "it holds fewer values than the job sent data";
        out.values.resize(expected.dataCount * perDatum);
        for (double& v : out.values) v = r.readDouble();
        if (mode == 1) {
            out.model = r.read<JobCells>();
            if (!hasShape(out.model, expected.modelShape)) return "its model does not have the shape of the model sent";
            if (joint) {
                out.otherModel = r.read<JobCells>();
                if (!hasShape(out.otherModel, expected.modelShape))
                    return "its second model does not have the shape of the model sent";
            }
        }
        if (!r.atEnd()) return "it holds more than the job asked for";
    } catch (const StreamError& e) {
        // Covers the model reads too, where a count larger than the remaining bytes can hold
        // throws.
        return std::string("it is damaged (") + e.what() + ")";
    }
    return {};
}

} // namespace qv
