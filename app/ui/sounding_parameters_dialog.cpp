/*
 * Lets the user pick one parameter from a drop-down list and returns it as an optional value. The
 * dialog keeps its own copy of the offered list, and the selected row is used as the index into
 * that copy.
 */
#include "app/ui/sounding_parameters_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace qv {

SoundingParametersDialog::SoundingParametersDialog(const std::vector<SoundingParameter>& offered, QWidget* parent)
    : QDialog(parent), offered_(offered) {
    setObjectName("SoundingParameters");
    setWindowTitle("Parameters");
    resize(200, 150);
    auto* layout = new QVBoxLayout(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    // One item per entry in the same order; sorting or filtering the items would make choose()
    // return the wrong parameter.
    for (SoundingParameter p : offered_) ComboBox1->addItem(SoundingParameterName(p));
    ComboBox1->setCurrentIndex(0);
    layout->addWidget(ComboBox1);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::optional<SoundingParameter> SoundingParametersDialog::choose() {
    // Closing the window another way than OK loads nothing.
    if (exec() != QDialog::Accepted) return std::nullopt;
    const int i = ComboBox1->currentIndex();
    // With an empty list the combo box has index -1, so even OK then gives no parameter.
    if (i < 0 || i >= static_cast<int>(offered_.size())) return std::nullopt;
    return offered_[static_cast<std::size_t>(i)];
}

} // namespace qv
