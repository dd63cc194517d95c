#pragma once

// The window of the run-time value dialog (core/min_max_dialog.h): one labelled line edit per
// field, OK and Cancel.

#include "core/min_max_dialog.h"

class QWidget;

namespace qv {

class InputDialogWindow : public InputDialogUi {
public:
    /// `parent` (not owned, may be null) centres the dialog.
    explicit InputDialogWindow(QWidget* parent = nullptr) : parent_(parent) {}
    bool runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) override;

private:
    QWidget* parent_;
};

} // namespace qv
