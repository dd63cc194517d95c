// Guards the run-time value dialog: read-back only on OK, limits, the no-value rule of double
// fields, and the order check and restore of MinMaxDialog.

#include "core/min_max_dialog.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

/// Answers the dialog with the texts of `edits` (by label) and OK or Cancel.
class ScriptedDialog : public InputDialogUi {
public:
    bool runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) override
    {
        shownCaption = caption;
        for (InputDialogField& f : fields) {
            shownTexts[f.label] = f.text;
            shownPrompts[f.label] = f.prompt;
            if (auto it = edits.find(f.label); it != edits.end()) f.text = it->second;
        }
        return ok;
    }
    std::map<std::string, std::string> edits;
    bool ok = true;
    std::string shownCaption;
    std::map<std::string, std::string> shownTexts, shownPrompts;
};

TEST(MinMaxDialog, DoubleRangeEdited)
{
    ScriptedDialog ui;
    ui.edits = {{"min", "2,5"}, {"max", "40"}};
    double lo = 1.0, hi = 100.0;
    EXPECT_TRUE(MinMaxDialog("Range", 2, false, NoValue, NoValue, hi, lo, ui));
    EXPECT_EQ(lo, 2.5);
    EXPECT_EQ(hi, 40.0);
    EXPECT_EQ(ui.shownCaption, "Range");
    EXPECT_EQ(ui.shownTexts["min"], "1");
    EXPECT_EQ(ui.shownPrompts["max"], "Set maximal value");
}

TEST(MinMaxDialog, FalseAndRestoredWhenNothingChangesCancelledOrReversed)
{
    struct Case {
        std::map<std::string, std::string> edits;
        bool ok;
    } cases[] = {{{}, true}, {{{"min", "5"}}, false}, {{{"min", "500"}}, true}};
    for (const Case& c : cases) {
        ScriptedDialog ui;
        ui.edits = c.edits;
        ui.ok = c.ok;
        double lo = 1.0, hi = 100.0;
        EXPECT_FALSE(MinMaxDialog("Range", 2, false, NoValue, NoValue, hi, lo, ui));
        EXPECT_EQ(lo, 1.0);
        EXPECT_EQ(hi, 100.0);
    }
}

TEST(MinMaxDialog, IntegerLimitsAndNoValue)
{
    ScriptedDialog ui;
    ui.edits = {{"min", "3.6"}, {"max", "50"}}; // 50 is beyond the upper limit 20: ignored
    std::int32_t lo = 1, hi = 10;
    EXPECT_TRUE(MinMaxDialog("Rows", 0, false, 20.0, 1.0, hi, lo, ui));
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 10);

    // an unreadable double text stores NoValue only with allowNoValue
    ScriptedDialog blank;
    blank.edits = {{"max", ""}};
    double dlo = 1.0, dhi = 100.0;
    EXPECT_TRUE(MinMaxDialog("Range", 2, true, NoValue, NoValue, dhi, dlo, blank));
    EXPECT_EQ(dhi, NoValue);
    dhi = 100.0;
    EXPECT_FALSE(MinMaxDialog("Range", 2, false, NoValue, NoValue, dhi, dlo, blank));
    EXPECT_EQ(dhi, 100.0);
}

TEST(MinMaxDialogExecute, StringFieldAndFreedDialog)
{
    std::unique_ptr<InputDialog> dialog;
    MinMaxDialogCreate(dialog, "Name");
    std::string name = "Model 1";
    MinMaxDialogAddField(*dialog, "name", "", NoValue, NoValue, &name, 0);
    ScriptedDialog ui;
    ui.edits = {{"name", "Wet season"}};
    EXPECT_TRUE(MinMaxDialogExecute(dialog, false, ui));
    EXPECT_EQ(name, "Wet season");
    EXPECT_EQ(dialog, nullptr);
}

} // namespace
} // namespace qv
