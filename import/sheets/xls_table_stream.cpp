#include "import/sheets/xls_child.h"

#include <algorithm>
#include <charconv>

namespace qv {

namespace {

constexpr std::string_view StreamMagic = "QVXLS1\n";
constexpr std::string_view StreamEnd = "END\n";

/// Reads the stream front to back; every read checks the bytes left.
class StreamReader {
public:
    explicit StreamReader(std::string_view s) : s_(s) {}

    bool literal(std::string_view text) {
        if (s_.substr(0, text.size()) != text) return false;
        s_.remove_prefix(text.size());
        return true;
    }
    /// A decimal number ended by `end`.
    bool number(std::uint64_t& value, char end) {
        const auto [ptr, ec] = std::from_chars(s_.data(), s_.data() + s_.size(), value);
        if (ec != std::errc() || ptr == s_.data() || ptr == s_.data() + s_.size() || *ptr != end) return false;
        s_.remove_prefix(static_cast<std::size_t>(ptr - s_.data()) + 1);
        return true;
    }
    bool bytes(std::uint64_t n, std::string& out) {
        if (n > s_.size()) return false;
        out.assign(s_.substr(0, static_cast<std::size_t>(n)));
        s_.remove_prefix(static_cast<std::size_t>(n));
        return true;
    }
    bool atEnd() const { return s_.empty(); }

private:
    std::string_view s_;
};

} // namespace

std::string EncodeTableStream(const TableLoad& load) {
    std::string s(StreamMagic);
    if (!load.loaded()) {
        s += "E " + std::to_string(load.error.size()) + "\n" + load.error;
    } else {
        std::size_t columns = 0;
        for (const auto& row : load.table) columns = std::max(columns, row.size());
        s += "T " + std::to_string(load.table.size()) + " " + std::to_string(columns) + "\n";
        static const std::string empty;
        for (const auto& row : load.table)
            for (std::size_t c = 0; c < columns; ++c) {
                const std::string& cell = c < row.size() ? row[c] : empty;
                s += std::to_string(cell.size()) + "\n" + cell;
            }
    }
    s += StreamEnd;
    return s;
}

bool DecodeTableStream(std::string_view stream, TableLoad& out) {
    StreamReader in(stream);
    if (!in.literal(StreamMagic)) return false;
    TableLoad load;
    if (in.literal("E ")) {
        std::uint64_t n = 0;
        if (!in.number(n, '\n') || !in.bytes(n, load.error) || load.error.empty()) return false;
    } else if (in.literal("T ")) {
        std::uint64_t rows = 0, columns = 0;
        if (!in.number(rows, ' ') || !in.number(columns, '\n')) return false;
        // The child refuses an empty sheet in words; a table without a row or a column is no load.
        if (rows == 0 || columns == 0) return false;
        // Bounded before anything is allocated; every cell takes at least two bytes of the stream.
        if (rows > MaxTableCells || columns > MaxTableCells || rows * columns > MaxTableCells ||
            rows * columns * 2 > stream.size())
            return false;
        load.table.assign(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(columns)));
        for (auto& row : load.table)
            for (std::string& cell : row) {
                std::uint64_t n = 0;
                if (!in.number(n, '\n') || !in.bytes(n, cell)) return false;
            }
    } else {
        return false;
    }
    if (!in.literal(StreamEnd) || !in.atEnd()) return false;
    out = std::move(load);
    return true;
}

} // namespace qv
