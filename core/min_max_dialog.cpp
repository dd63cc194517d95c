#include "core/min_max_dialog.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <cmath>
#include <type_traits>

namespace qv {

void MinMaxDialogCreate(std::unique_ptr<InputDialog>& dialog, const std::string& caption)
{
    dialog = std::make_unique<InputDialog>();
    dialog->caption = caption;
}

void MinMaxDialogAddField(InputDialog& dialog, const std::string& label, const std::string& prompt, double upper,
                          double lower, InputDialogVariable variable, std::int32_t decimals)
{
    InputDialogField f;
    f.label = label;
    f.prompt = prompt;
    f.upper = upper;
    f.lower = lower;
    f.variable = variable;
    std::visit(
        [&](auto* v) {
            using T = std::remove_pointer_t<decltype(v)>;
            f.start = *v;
            if constexpr (std::is_same_v<T, std::int32_t>)
                f.text = std::to_string(*v);
            else if constexpr (std::is_same_v<T, double>)
                f.text = FloatToTextDigits(*v, decimals, 1);
            else
                f.text = *v;
        },
        variable);
    dialog.fields.push_back(std::move(f));
}

bool MinMaxDialogExecute(std::unique_ptr<InputDialog>& dialog, bool allowNoValue, InputDialogUi& ui)
{
    if (!dialog) return false;
    std::unique_ptr<InputDialog> owned = std::move(dialog);
    if (!ui.runInputDialog(owned->caption, owned->fields)) return false;
    bool changed = false;
    for (InputDialogField& f : owned->fields) {
        std::visit(
            [&](auto* v) {
                using T = std::remove_pointer_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    if (f.text != std::get<std::string>(f.start)) {
                        *v = f.text;
                        changed = true;
                    }
                } else {
                    const double value = TextToFloatChecked(f.text, true, f.lower, f.upper);
                    if constexpr (std::is_same_v<T, std::int32_t>) {
                        if (isNoValue(value)) return;
                        const double rounded = std::nearbyint(value);
                        if (rounded != std::get<std::int32_t>(f.start) && std::fabs(rounded) < 2147483648.0) {
                            *v = static_cast<std::int32_t>(rounded);
                            changed = true;
                        }
                    } else {
                        if ((!isNoValue(value) || allowNoValue) && value != std::get<double>(f.start)) {
                            *v = value;
                            changed = true;
                        }
                    }
                }
            },
            f.variable);
    }
    return changed;
}

namespace {

template <typename T>
bool askMinMax(const std::string& caption, std::int32_t decimals, bool allowNoValue, double upper, double lower,
               T& maximum, T& minimum, InputDialogUi& ui)
{
    const T startMax = maximum, startMin = minimum;
    std::unique_ptr<InputDialog> dialog;
    MinMaxDialogCreate(dialog, caption);
    MinMaxDialogAddField(*dialog, "min", "Set minimal value", upper, lower, &minimum, decimals);
    MinMaxDialogAddField(*dialog, "max", "Set maximal value", upper, lower, &maximum, decimals);
    bool result = MinMaxDialogExecute(dialog, allowNoValue, ui);
    if constexpr (std::is_same_v<T, std::int32_t>) {
        if (maximum < minimum && !allowNoValue) result = false;
    } else {
        if (isNoValue(minimum) || isNoValue(maximum)) {
            if (minimum > maximum && !allowNoValue) result = false;
        } else if (minimum > maximum) {
            result = false;
        }
    }
    if (!result) {
        maximum = startMax;
        minimum = startMin;
    }
    return result;
}

} // namespace

bool MinMaxDialog(const std::string& caption, std::int32_t decimals, bool allowNoValue, double upper, double lower,
                  std::int32_t& maximum, std::int32_t& minimum, InputDialogUi& ui)
{
    return askMinMax(caption, decimals, allowNoValue, upper, lower, maximum, minimum, ui);
}

bool MinMaxDialog(const std::string& caption, std::int32_t decimals, bool allowNoValue, double upper, double lower,
                  double& maximum, double& minimum, InputDialogUi& ui)
{
    return askMinMax(caption, decimals, allowNoValue, upper, lower, maximum, minimum, ui);
}

} // namespace qv
