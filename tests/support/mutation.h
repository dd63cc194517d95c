#pragma once

// Seeded damage of file contents for the readers' mutation tests: every case is a copy of a real
// file with a few changes of the kinds real damage and hand edits bring (flipped bits, cut or
// doubled spans, foreign bytes, numbers far out of range). The sequence depends only on the seed,
// so a failing case can be replayed by its number.

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qv::test {

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    /// A damaged copy of `bytes`. With `doubles`, some changes overwrite whole 8-byte values of a
    /// double stream with values a reader must check (NaN, infinities, huge, negative, fractions).
    std::vector<std::uint8_t> damage(const std::vector<std::uint8_t>& bytes, bool doubles) {
        std::vector<std::uint8_t> out = bytes;
        const int changes = 1 + static_cast<int>(pick(4));
        for (int c = 0; c < changes; ++c) {
            switch (pick(doubles ? 9 : 8)) {
            case 0: // a flipped bit
                if (!out.empty()) out[pick(out.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1: // a byte replaced
                if (!out.empty()) out[pick(out.size())] = static_cast<std::uint8_t>(pick(256));
                break;
            case 2: // the tail cut off
                if (!out.empty()) out.resize(pick(out.size()));
                break;
            case 3: { // a span dropped
                const std::size_t at = pick(out.size() + 1), n = std::min<std::size_t>(pick(64) + 1, out.size() - at);
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            case 4: { // a span repeated
                if (out.empty()) break;
                const std::size_t at = pick(out.size()), n = std::min<std::size_t>(pick(256) + 1, out.size() - at);
                const std::vector<std::uint8_t> span(out.begin() + static_cast<std::ptrdiff_t>(at),
                                                     out.begin() + static_cast<std::ptrdiff_t>(at + n));
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), span.begin(), span.end());
                break;
            }
            case 5: { // random bytes inserted
                const std::size_t at = pick(out.size() + 1), n = pick(16) + 1;
                std::vector<std::uint8_t> junk(n);
                for (auto& b : junk) b = static_cast<std::uint8_t>(pick(256));
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
                break;
            }
            case 6: { // a number far out of range, or a word of the format, put into the text
                static const char* const tokens[] = {"1e20", "-1e300", "9999999999", "-1", "0", "nan", "inf",
                                                     "*", "***", " topo ", " topow ", "\r\n", "\n", ",", ".", "1e-300",
                                                     "2147483648", "prof", " c1x ", " electrodes ", "#electrodes"};
                const std::string t = tokens[pick(sizeof tokens / sizeof tokens[0])];
                const std::size_t at = pick(out.size() + 1);
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), t.begin(), t.end());
                break;
            }
            case 7: { // a digit changed (keeps the text readable, moves a number)
                for (int tries = 0; tries < 16 && !out.empty(); ++tries) {
                    std::uint8_t& b = out[pick(out.size())];
                    if (b >= '0' && b <= '9') {
                        b = static_cast<std::uint8_t>('0' + pick(10));
                        break;
                    }
                }
                break;
            }
            case 8: { // a whole double of the stream overwritten
                if (out.size() < 8) break;
                static const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::infinity(),
                                                -std::numeric_limits<double>::infinity(),
                                                1e300, -1e300, 4e9, 2147483647.0, 2147483648.0, -2.0, -1.0, 0.0, 0.5,
                                                1e15, 123456789.0, 1e9};
                const double v = pick(4) == 0 ? static_cast<double>(pick(1000000)) : values[pick(sizeof values / sizeof values[0])];
                const std::size_t at = 8 * pick(out.size() / 8);
                std::memcpy(out.data() + at, &v, 8);
                break;
            }
            }
        }
        return out;
    }

    /// A uniformly drawn number below `n` (0 for n = 0).
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::mt19937_64 rng_;
};

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
inline std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

} // namespace qv::test
