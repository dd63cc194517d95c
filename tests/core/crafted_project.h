#pragma once

// Compressed projects that are cheap to store and dear to read: a stream that opens with `head`
// and goes on with `zeros` zero doubles (empty strings or arrays for a reader that expects a list
// of them), deflated piece by piece so that the test never holds the inflated stream.

#include "core/survey_state.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qv::test {

inline std::vector<std::uint8_t> deflateHeadAndZeros(const std::vector<double>& head, std::size_t zeros) {
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> piece(1 << 16);
    auto feed = [&](const void* data, std::size_t size, int flush) {
        zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        zs.avail_in = static_cast<uInt>(size);
        do {
            zs.next_out = piece.data();
            zs.avail_out = static_cast<uInt>(piece.size());
            deflate(&zs, flush);
            out.insert(out.end(), piece.data(), piece.data() + (piece.size() - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && zs.avail_in > 0));
    };
    feed(head.data(), head.size() * 8, Z_NO_FLUSH);
    const std::vector<double> block(1 << 17, 0.0);
    for (std::size_t left = zeros; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        feed(block.data(), n * 8, Z_NO_FLUSH);
        left -= n;
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

/// Gives `survey` the channels `channels`, and every datum its per-channel entries (all 1 and
/// used), as the project reader requires of a survey with channels.
inline void giveChannels(SurveyState& survey, std::vector<timelapsrec> channels) {
    const std::size_t n = channels.size();
    survey.Channels = std::move(channels);
    for (source& src : survey.Sources)
        for (datrec& d : src.data) {
            d.chObs.assign(n, 1.0);
            d.chSaved.assign(n, 1.0);
            d.chWeight.assign(n, 1.0);
            d.chCalc.assign(n, 1.0);
            d.chUse.assign(n, true);
        }
}

} // namespace qv::test
