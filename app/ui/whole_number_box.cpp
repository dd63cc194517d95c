#include "app/ui/whole_number_box.h"

#include "app/ui/user_prompts.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVariant>

namespace qv {

namespace {

// The box puts its previous value back when it loses focus, so what was typed is kept beside it
// until its value changes.
constexpr const char* TypedText = "typedText";

} // namespace

WholeNumberBox::WholeNumberBox(QWidget* parent) : QSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { setProperty(TypedText, text); });
    connect(this, &QSpinBox::valueChanged, this, [this] { setProperty(TypedText, QVariant()); });
}

QValidator::State WholeNumberBox::validate(QString& text, int& pos) const {
    // Only a plain whole number is the box's to read; anything else stays as typed for the refusal.
    static const QRegularExpression whole(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    if (!whole.match(text).hasMatch()) return QValidator::Intermediate;
    const QValidator::State state = QSpinBox::validate(text, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void WholeNumberBox::fixup(QString&) const {}

std::optional<int> WholeNumberIn(const QString& text, int lower, int upper) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < lower || v > upper) return std::nullopt;
    return v;
}

QString WholeNumberRule(const QString& subject, int lower, int upper, const QString& text) {
    return FieldRefusal(subject, NumbersFrom(lower, upper, true), text);
}

QString TypedRefusal(QSpinBox* box, const QString& subject, int lower, int upper) {
    const QVariant typed = box->property(TypedText);
    if (!typed.isValid()) return {};
    if (WholeNumberIn(typed.toString(), lower, upper)) return {};
    box->findChild<QLineEdit*>()->setText(typed.toString());
    return WholeNumberRule(subject, lower, upper, typed.toString());
}

void ForgetTyped(QWidget* box) { box->setProperty(TypedText, QVariant()); }

} // namespace qv
