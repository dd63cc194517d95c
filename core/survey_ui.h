#pragma once

// What the survey routines of the core library need of the windows: the data filter, the line
// settings window, a message box and a yes/no question. The application implements it with its
// windows; tests pass a fake.

#include "common/types.h"
#include "core/arrays.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

struct SurveyLineWindow;

/// Contents of the "Data filter" window while it is shown. The ten boxes hold, in this order,
/// minimum and maximum of X, Y, spacing, apparent resistivity and IP.
struct DataFilterDialog {
    std::vector<complex> points;       ///< electrode positions (x, y) for the plan chart, one per use
    std::array<std::string, 10> texts; ///< box texts; the window writes the user's edits back here
    std::array<bool, 10> enabled{};    ///< enabled state of each box
    arofcomplexM polygon;              ///< user polygon (x, y); empty before, read after the window closes
};

class SurveyUi {
public:
    virtual ~SurveyUi() = default;
    /// Before fresh data are conditioned: empties the second point series of the survey layout
    /// window's chart and unchecks the automatic initial smoothing factor of the program setup.
    virtual void prepareForNewData() = 0;
    /// Shows the data filter modally; true when it was closed with "Apply".
    virtual bool runDataFilter(DataFilterDialog& dialog) = 0;
    /// A plain message box with one OK button.
    virtual void showMessage(const std::string& text) = 0;
    /// A confirmation with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    /// Shows the "Line settings" window modally on `window` (the user may edit points and lines);
    /// true when it was left with OK ("Goto Interpretation mode").
    virtual bool showLineSettings(SurveyLineWindow& window) = 0;
};

} // namespace qv
