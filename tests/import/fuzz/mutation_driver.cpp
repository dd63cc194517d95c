// Seeded mutation driver: feeds an importer's fuzz target with its seed files (real instrument
// files and fixtures) and with damaged copies of them: truncations, flipped and inserted bytes, NUL
// bytes, number words replaced by extreme or broken numbers, lines deleted, doubled, emptied or
// swapped. The seed of the random numbers is fixed, so every run feeds the same cases; a target
// that breaks the importer contract aborts the run.
//
//   driver [--cases N] [--seed S] [--pair A B] FILE...
//
// FILE: a seed (absent files are skipped, so the suite runs without the real files); --pair A B:
// one seed made of A, a line "#part" and B (an importer that reads two files). N cases in all are
// spread over the seeds after each seed has run once as it stands.
#include "tests/import/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool readFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

/// Words that replace a number of the input.
const char* const BrokenNumbers[] = {"1e308", "-1e308", "1e-308", "NaN", "nan", "inf", "-inf", "0", "-0", "0.0",
                                     "99999999999999999999", "2147483648", "-2147483649", "1e400", "*", "",
                                     "9999999", "100000", "-9999", "1,5", "1.2.3", "-", "."};

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    Bytes mutate(const Bytes& seed) {
        Bytes b = seed;
        const int count = 1 + static_cast<int>(pick(3));
        for (int k = 0; k < count; ++k) once(b);
        return b;
    }

private:
    using Range = std::pair<std::size_t, std::size_t>;

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    static std::ptrdiff_t at(std::size_t k) { return static_cast<std::ptrdiff_t>(k); }

    /// The line (start, end without its line end) around a random byte.
    Range randomLine(const Bytes& b) {
        std::size_t s = pick(b.size()), e = s;
        while (s > 0 && b[s - 1] != '\n') --s;
        while (e < b.size() && b[e] != '\n') ++e;
        return {s, e};
    }

    /// The first number word at or after a random byte (wrapping once); nothing when there is none.
    std::optional<Range> randomNumber(const Bytes& b) {
        auto numeric = [](std::uint8_t c) {
            return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        };
        const std::size_t from = pick(b.size());
        for (std::size_t n = 0; n < b.size(); ++n) {
            const std::size_t k = (from + n) % b.size();
            if (b[k] < '0' || b[k] > '9') continue;
            std::size_t s = k, e = k;
            while (s > 0 && numeric(b[s - 1])) --s;
            while (e < b.size() && numeric(b[e])) ++e;
            return Range{s, e};
        }
        return std::nullopt;
    }

    void replace(Bytes& b, Range r, std::string_view with) {
        b.erase(b.begin() + at(r.first), b.begin() + at(r.second));
        b.insert(b.begin() + at(r.first), with.begin(), with.end());
    }

    void once(Bytes& b) {
        if (b.empty()) return;
        switch (pick(10)) {
        case 0: // cut anywhere
            b.resize(pick(b.size() + 1));
            break;
        case 1: { // cut inside the last line
            std::size_t s = b.size();
            while (s > 0 && b[s - 1] == '\n') --s;
            while (s > 0 && b[s - 1] != '\n') --s;
            b.resize(s + pick(b.size() - s + 1));
            break;
        }
        case 2: // flipped bytes
            for (std::size_t n = 1 + pick(8); n > 0; --n) b[pick(b.size())] = static_cast<std::uint8_t>(pick(256));
            break;
        case 3: // a NUL byte
            b.insert(b.begin() + at(pick(b.size() + 1)), std::uint8_t(0));
            break;
        case 4:
        case 5:
            if (const auto r = randomNumber(b)) replace(b, *r, BrokenNumbers[pick(std::size(BrokenNumbers))]);
            break;
        case 6: { // a line deleted with its line end
            const auto [s, e] = randomLine(b);
            b.erase(b.begin() + at(s), b.begin() + at(std::min(e + 1, b.size())));
            break;
        }
        case 7: { // a line doubled
            const auto [s, e] = randomLine(b);
            Bytes line(b.begin() + at(s), b.begin() + at(e));
            line.push_back('\n');
            b.insert(b.begin() + at(s), line.begin(), line.end());
            break;
        }
        case 8: { // a line emptied
            const auto [s, e] = randomLine(b);
            b.erase(b.begin() + at(s), b.begin() + at(e));
            break;
        }
        default: { // two lines swapped
            Range first = randomLine(b), second = randomLine(b);
            if (first.first > second.first) std::swap(first, second);
            if (first.second >= second.first) break;
            const Bytes a(b.begin() + at(first.first), b.begin() + at(first.second));
            const Bytes c(b.begin() + at(second.first), b.begin() + at(second.second));
            Bytes out(b.begin(), b.begin() + at(first.first));
            out.insert(out.end(), c.begin(), c.end());
            out.insert(out.end(), b.begin() + at(first.second), b.begin() + at(second.first));
            out.insert(out.end(), a.begin(), a.end());
            out.insert(out.end(), b.begin() + at(second.second), b.end());
            b = std::move(out);
            break;
        }
        }
    }

    std::mt19937_64 random_;
};

} // namespace

int main(int argc, char** argv) {
    std::size_t cases = 500;
    std::uint64_t seed = 1;
    std::vector<Bytes> seeds;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--cases" && k + 1 < argc) {
            cases = std::strtoull(argv[++k], nullptr, 10);
        } else if (arg == "--seed" && k + 1 < argc) {
            seed = std::strtoull(argv[++k], nullptr, 10);
        } else if (arg == "--pair" && k + 2 < argc) {
            Bytes a, b;
            const std::string first = argv[++k], second = argv[++k];
            if (!readFile(first, a) || !readFile(second, b)) {
                std::printf("absent, skipped: %s + %s\n", first.c_str(), second.c_str());
                continue;
            }
            static const std::string marker = "\n#part\n";
            a.insert(a.end(), marker.begin(), marker.end());
            a.insert(a.end(), b.begin(), b.end());
            seeds.push_back(std::move(a));
        } else {
            Bytes b;
            if (!readFile(arg, b)) {
                std::printf("absent, skipped: %s\n", arg.c_str());
                continue;
            }
            seeds.push_back(std::move(b));
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed file found\n");
        return 1;
    }
    for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    Mutator mutator(seed);
    for (std::size_t c = 0; c < cases; ++c) {
        const Bytes input = mutator.mutate(seeds[c % seeds.size()]);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds and %zu damaged copies imported\n", seeds.size(), cases);
    return 0;
}
