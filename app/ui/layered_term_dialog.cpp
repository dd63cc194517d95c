/*
 * Edits the layered-term fields of an InversionOptions without keeping a reference to it: Fill
 * copies them into the controls and Take copies them out. OK goes through accept, which closes the
 * dialog only when Refusal returns an empty text. The three share shownFactor_, the text Fill put
 * in Edit6, and both Refusal and Take treat that same text as untouched. Fill therefore has to run
 * before the window is shown.
 */
#include "app/ui/layered_term_dialog.h"

#include "app/ui/user_prompts.h"
#include "app/ui/whole_number_box.h"
#include "core/number_text.h"
#include "enginelink/inversion_options.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace qv {

namespace {

// These bounds serve both the spin box and the check in Refusal, so the two cannot drift apart.
constexpr int MinWindowSize = 1;
constexpr int MaxWindowSize = 5;

} // namespace

Thrzsm::Thrzsm(QWidget* parent) : QDialog(parent) {
    setObjectName("hrzsm");
    setWindowTitle("Extra layered term ");
    auto* form = new QFormLayout(this);
    CheckBox1 = new QCheckBox("  Enable", this);
    CheckBox1->setObjectName("CheckBox1");
    form->addRow(CheckBox1);
    Edit6 = new QLineEdit("1", this);
    Edit6->setObjectName("Edit6");
    form->addRow("  Pushing factor", Edit6);
    SpinEdit1 = new WholeNumberBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(0, MaxLayeredTopLayersOff);
    form->addRow("  Num top layers off", SpinEdit1);
    SpinEdit2 = new WholeNumberBox(this);
    SpinEdit2->setObjectName("SpinEdit2");
    SpinEdit2->setRange(MinWindowSize, MaxWindowSize);
    form->addRow("  Window size", SpinEdit2);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName("Buttons");
    form->addRow(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &Thrzsm::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void Thrzsm::Fill(const InversionOptions& options) {
    CheckBox1->setChecked(options.LayeredTerm);
    shownFactor_ = QString::fromStdString(FloatToTextDigits(options.LayeredPushingFactor, 1, 1));
    Edit6->setText(shownFactor_);
    // A spin box clamps to its range, so a stored window size of 9 would show as 5, and Take would
    // write 5 back.
    SpinEdit1->setValue(options.LayeredTopLayersOff);
    SpinEdit2->setValue(options.LayeredWindowSize);
    ForgetTyped(SpinEdit1);
    ForgetTyped(SpinEdit2);
}

QString Thrzsm::Refusal() const {
    const QString factor = Edit6->text();
    // Unedited text skips the parse, so rounding in the display cannot make OK refuse a factor
    // nobody touched.
    if (factor != shownFactor_ && !ParseLayeredPushingFactor(factor.toStdString()))
        return FieldRefusal("\"Pushing factor\"",
                            NumbersFrom(LayeredPushingFactorRange.lower, LayeredPushingFactorRange.upper, false),
                            factor);
    if (QString why = TypedRefusal(SpinEdit1, "\"Num top layers off\"", 0, MaxLayeredTopLayersOff); !why.isEmpty())
        return why;
    return TypedRefusal(SpinEdit2, "\"Window size\"", MinWindowSize, MaxWindowSize);
}

void Thrzsm::accept() {
    const QString refusal = Refusal();
    if (refusal.isEmpty()) {
        QDialog::accept();
        return;
    }
    if (showMessage) showMessage(refusal);
}

void Thrzsm::Take(InversionOptions& options) const {
    options.LayeredTerm = CheckBox1->isChecked();
    // Text that does not parse leaves the stored factor unchanged.
    if (Edit6->text() != shownFactor_)
        if (const auto factor = ParseLayeredPushingFactor(Edit6->text().toStdString()))
            options.LayeredPushingFactor = *factor;
    options.LayeredTopLayersOff = SpinEdit1->value();
    options.LayeredWindowSize = SpinEdit2->value();
}

} // namespace qv
