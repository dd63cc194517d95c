// Seeded mutation test of the palette and level readers: damaged copies of a ".csf" palette, a
// Surfer ".clr" colour file and a ".lvl" level file either load or are refused with a reason;
// numbers far out of range never reach a colour or a flag unchecked (the debug build's
// UndefinedBehaviorSanitizer watches the conversions).
#include "charts/level_files.h"
#include "charts/palette_files.h"

#include "common/atomic_file.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(PaletteLevelMutation, DamagedCopiesLoadOrAreRefused) {
    const std::string data = std::string(QV_SOURCE_DIR) + "/tests/charts/data/";
    using Reader = std::function<bool(const std::string&, std::string*)>;
    const struct {
        const char* seed;
        Reader read;
    } readers[] = {
        {"gray_scale.csf",
         [](const std::string& t, std::string* e) {
             TGradPalette p;
             return ReadCsfText(t, p, e);
         }},
        {"two_colours.clr",
         [](const std::string& t, std::string* e) {
             TGradPalette p;
             return ReadClrText(t, p, e);
         }},
        {"three_levels.lvl",
         [](const std::string& t, std::string* e) {
             LevelLists l;
             return ReadLvlText(t, 1000.0, l, e);
         }},
        {"two_levels.clr",
         [](const std::string& t, std::string* e) {
             LevelLists l;
             return ReadClrLevelsText(t, l, e);
         }},
    };
    test::Mutator mutator(1998);
    for (const auto& r : readers) {
        SCOPED_TRACE(r.seed);
        std::vector<std::uint8_t> seed;
        ASSERT_TRUE(readWholeFile(data + r.seed, seed));
        int ok = 0, refused = 0;
        for (int k = 0; k < 1000; ++k) {
            const std::string text = test::textOf(mutator.damage(seed, false));
            std::string error;
            if (r.read(text, &error)) {
                ++ok;
            } else {
                ++refused;
                ASSERT_FALSE(error.empty()) << "case " << k;
            }
        }
        EXPECT_GT(ok, 100);
        EXPECT_GT(refused, 0);
    }
}

} // namespace
} // namespace qv
