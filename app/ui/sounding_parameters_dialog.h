#pragma once

// "Parameters": which parameter of a layered-sounding file is shown as borehole columns.

#include "export/sounding_boreholes.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;

namespace qv {

class SoundingParametersDialog : public QDialog {
    Q_OBJECT
public:
    /// A drop-down list of `offered` (their short names), the first selected.
    SoundingParametersDialog(const std::vector<SoundingParameter>& offered, QWidget* parent = nullptr);

    /// Shows the window modally; the selected parameter when it was left with OK, none otherwise.
    std::optional<SoundingParameter> choose();

    QComboBox* ComboBox1 = nullptr;

private:
    std::vector<SoundingParameter> offered_;
};

} // namespace qv
