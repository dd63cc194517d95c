// A spin box for whole numbers that leaves what the user typed as typed, so that the window's
// OK refuses it with its rule instead of changing it.
#pragma once

#include <QSpinBox>
#include <QString>

#include <optional>

namespace qv {

/// A spin box that keeps what was typed into it until its value changes, and takes any text while
/// it is typed: the plain box drops a keystroke it cannot use, so "1.5" became 15, and "5000" typed
/// as a limit of 1000 became 500; on leaving the box it puts the old value back. Here the text
/// stays as typed and `TypedRefusal` says why it is no value, for the window to refuse its OK.
class WholeNumberBox : public QSpinBox {
public:
    explicit WholeNumberBox(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    /// Nothing: the plain box takes the group separator out of "1,5" and reads 15.
    void fixup(QString& text) const override;
};

/// `text` as a whole number from `lower` to `upper`, spaces around it allowed; nothing otherwise.
std::optional<int> WholeNumberIn(const QString& text, int lower, int upper);

/// The refusal of `text` for a box named `subject` that takes whole numbers from `lower` to `upper`.
QString WholeNumberRule(const QString& subject, int lower, int upper, const QString& text);

/// The refusal of what was typed last into `box` (a WholeNumberBox), empty when nothing was typed
/// since its value was set or the text is a whole number from `lower` to `upper`. The refused text
/// is put back into the box for the user to mend.
QString TypedRefusal(QSpinBox* box, const QString& subject, int lower, int upper);

/// Forgets what was typed into `box`: its shown value is what it holds again.
void ForgetTyped(QWidget* box);

} // namespace qv
