// Guards the memory the DXF background reader lets dxflib take: dxflib sizes a point array by the
// count an entity states before it reads any point, so every such count must be backed by the
// groups of its entity. The sizes reserved are watched through this program's operator new: the
// largest block taken while a drawing is read is held against the file's size.
#include "charts/ui/dxf_picture.h"
#include "tests/charts/chart_gui_util.h"
#include "tests/support/mutation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largestBlock{0};

void* allocate(std::size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largestBlock.load(std::memory_order_relaxed);
        while (size > seen && !largestBlock.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

// Every allocation of this test program passes here; the largest is kept while a read is watched.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort's buffer and Mesa take them): left to the runtime they
// would hand out blocks that the replaced delete above frees with another allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qv {
namespace {

/// The outcome of one read and the largest block of memory taken during it.
struct WatchedRead {
    bool read = false;
    QString error;
    std::size_t largest = 0;
};

WatchedRead watchedRead(const QString& path) {
    WatchedRead r;
    DxfPicture drawing;
    largestBlock = 0;
    watching = true;
    r.read = ReadDxfPicture(path, drawing, &r.error);
    watching = false;
    r.largest = largestBlock;
    return r;
}

void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

/// A line from (0, 0) to (4, 3), so that a drawing has something to show.
const std::string DxfStart = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n3\n";
const std::string DxfEnd = "0\nENDSEC\n0\nEOF\n";

/// The drawing of the report: a SPLINE whose knot, control point and fit point counts are half the
/// empty lines after them, so that each count is at most the pairs of lines left in the file.
std::string splineOverEmptyLines(std::size_t emptyLines) {
    const std::size_t n = emptyLines / 2;
    return DxfStart + "0\nSPLINE\n8\n0\n71\n3\n72\n" + std::to_string(n + 4) + "\n73\n" + std::to_string(n + 3) +
           "\n74\n" + std::to_string(n + 2) + "\n" + std::string(emptyLines, '\n') + DxfEnd;
}

class DxfPictureMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { test::chartTestApp(); }
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Guards against counts that only the file's length bounds: 2 MB of empty lines after a SPLINE's
// counts made dxflib take 80 MB (20 MB: 640 MB and seconds). Such a drawing is refused before
// dxflib reads it, and nothing as large as the file is taken while it is looked at.
TEST_F(DxfPictureMemoryTest, SplineCountsOverEmptyLinesAreRefusedWithoutTheirMemory) {
    for (const std::size_t emptyLines : {std::size_t(2000000), std::size_t(20000000)}) {
        SCOPED_TRACE(emptyLines);
        const std::string text = splineOverEmptyLines(emptyLines);
        writeFile(path("spline.dxf"), text);
        const WatchedRead r = watchedRead(path("spline.dxf"));
        EXPECT_FALSE(r.read);
        EXPECT_TRUE(r.error.contains(QStringLiteral("a SPLINE counts %1 knots but holds 0").arg(emptyLines / 2 + 4)))
            << r.error.toStdString();
        EXPECT_LT(r.largest, text.size() / 16) << "bytes in one block for a file of " << text.size();
    }
}

// Every count dxflib sizes by is held against the groups of its own entity that fill the array:
// as many as it holds reads, one more is refused, however many lines follow.
TEST_F(DxfPictureMemoryTest, CountsAreHeldAgainstTheGroupsOfTheirEntity) {
    struct Case {
        const char* entity;
        const char* countCode;
        const char* pointCode;
        const char* secondCode; ///< the group of a point's y, when it has one
        const char* points;
    };
    const Case cases[] = {
        {"LWPOLYLINE", "90", "10", "20", "points"},     {"SPLINE", "72", "40", "", "knots"},
        {"SPLINE", "73", "10", "20", "control points"}, {"SPLINE", "74", "11", "21", "fit points"},
        {"LEADER", "76", "10", "20", "points"},
    };
    for (const Case& c : cases) {
        for (const int count : {3, 4}) {
            SCOPED_TRACE(std::string(c.entity) + " " + c.countCode + " " + std::to_string(count));
            std::string entity =
                std::string("0\n") + c.entity + "\n8\n0\n" + c.countCode + "\n" + std::to_string(count) + "\n";
            for (int k = 0; k < 3; ++k) {
                entity += std::string(c.pointCode) + "\n" + std::to_string(k) + "\n";
                if (*c.secondCode) entity += std::string(c.secondCode) + "\n1\n";
            }
            // Lines enough after the entity for any count up to 100 to fit the file's length.
            writeFile(path("count.dxf"), DxfStart + entity + std::string(200, '\n') + DxfEnd);
            const WatchedRead r = watchedRead(path("count.dxf"));
            EXPECT_EQ(r.read, count == 3) << r.error.toStdString();
            if (count > 3) {
                EXPECT_TRUE(r.error.contains(QStringLiteral("a %1 counts 4 %2 but holds 3").arg(c.entity, c.points)))
                    << r.error.toStdString();
            }
        }
    }
}

// Seeded damage of a drawing of every entity whose counts size memory, each copy also given a run
// of empty lines somewhere and, every other time, a count raised to what those lines would let
// pass: whatever is read or refused, no block larger than 8 times the file is taken (a point of
// dxflib's largest array, 32 bytes, needs a group of at least 4 bytes), beside the buffers of the
// file streams.
TEST_F(DxfPictureMemoryTest, DamagedDrawingsTakeMemoryBoundedByTheFile) {
    constexpr std::size_t StreamBuffers = 64 * 1024;
    const std::string drawing =
        DxfStart +
        "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n3\n10\n0\n20\n3\n"
        "0\nSPLINE\n8\n0\n71\n3\n72\n8\n73\n4\n74\n2\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n"
        "10\n0\n20\n0\n30\n0\n10\n1\n20\n2\n30\n0\n10\n3\n20\n2\n30\n0\n10\n4\n20\n0\n30\n0\n"
        "11\n0\n21\n0\n31\n0\n11\n4\n21\n0\n31\n0\n"
        "0\nLEADER\n8\n0\n76\n3\n10\n0\n20\n0\n30\n0\n10\n1\n20\n1\n30\n0\n10\n2\n20\n1\n30\n0\n" +
        DxfEnd;
    const std::vector<std::uint8_t> seed(drawing.begin(), drawing.end());
    int refused = 0;
    for (std::uint64_t s = 1; s <= 200; ++s) {
        SCOPED_TRACE(s);
        test::Mutator m(s);
        std::string text = test::textOf(m.damage(seed, false));
        // Empty lines at a line start.
        std::size_t at = text.find('\n', m.pick(text.size() + 1));
        at = at == std::string::npos ? text.size() : at + 1;
        const std::size_t run = 1000 + m.pick(100000);
        text.insert(at, run, '\n');
        if (m.pick(2) == 0) {
            // A count of the drawing raised to at most the pairs of lines after it.
            static const char* const counts[] = {"\n90\n", "\n72\n", "\n73\n", "\n74\n", "\n76\n"};
            const std::size_t c = text.find(counts[m.pick(5)]);
            if (c != std::string::npos) {
                const std::size_t value = c + 4, end = text.find('\n', value);
                if (end != std::string::npos) text.replace(value, end - value, std::to_string(m.pick(run / 2)));
            }
        }
        writeFile(path("damaged.dxf"), text);
        const WatchedRead r = watchedRead(path("damaged.dxf"));
        if (!r.read) {
            ++refused;
            EXPECT_FALSE(r.error.isEmpty());
        }
        EXPECT_LE(r.largest, 8 * text.size() + StreamBuffers) << "bytes in one block for a file of " << text.size();
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 200) << "some damaged drawings are still read";
}

} // namespace
} // namespace qv
