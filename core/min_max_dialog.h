#pragma once

// A small modal dialog of labelled value fields made at run time, bound to the caller's variables,
// and the (minimum, maximum) question built on it. The window itself is behind InputDialogUi.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qv {

/// The variable a field is bound to; its type is the field kind (integer, double, string).
using InputDialogVariable = std::variant<std::int32_t*, double*, std::string*>;

struct InputDialogField {
    std::string label;
    std::string prompt;          ///< may be empty
    std::string text;            ///< the edit's text; the window writes the user's text back
    double upper = 0.0;          ///< limits of integer and double fields; NoValue = no limit
    double lower = 0.0;
    InputDialogVariable variable; ///< not owned
    std::variant<std::int32_t, double, std::string> start; ///< the variable's value when the field was added
};

struct InputDialog {
    std::string caption;
    std::vector<InputDialogField> fields;
};

class InputDialogUi {
public:
    virtual ~InputDialogUi() = default;
    /// Shows one labelled edit per field modally and writes the edited texts back into the
    /// fields; true when closed with OK.
    virtual bool runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) = 0;
};

/// Sets `dialog` to a new dialog with the caption.
void MinMaxDialogCreate(std::unique_ptr<InputDialog>& dialog, const std::string& caption);
/// Appends a field showing the variable's value: an integer in decimal, a double with
/// FloatToTextDigits(value, decimals, 1), a string as it is.
void MinMaxDialogAddField(InputDialog& dialog, const std::string& label, const std::string& prompt, double upper,
                          double lower, InputDialogVariable variable, std::int32_t decimals);
/// Runs the dialog; only on OK reads the fields back in order (numbers checked against the
/// inclusive limits; with `allowNoValue` an unreadable double field stores NoValue). True when OK
/// was pressed and some variable changed. Frees the dialog in every case.
bool MinMaxDialogExecute(std::unique_ptr<InputDialog>& dialog, bool allowNoValue, InputDialogUi& ui);

/// Asks for a (minimum, maximum) pair with the fields "min" and "max". False, with both
/// variables back at their starting values, on Cancel, when nothing changed or when the order is
/// wrong (maximum below minimum; for doubles with a NoValue side only without `allowNoValue`).
bool MinMaxDialog(const std::string& caption, std::int32_t decimals, bool allowNoValue, double upper, double lower,
                  std::int32_t& maximum, std::int32_t& minimum, InputDialogUi& ui);
bool MinMaxDialog(const std::string& caption, std::int32_t decimals, bool allowNoValue, double upper, double lower,
                  double& maximum, double& minimum, InputDialogUi& ui);

} // namespace qv
