#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QMessageBox;
class QWidget;

namespace qv {

/// The questions and messages the main window puts to the user. The program answers them with
/// message boxes; tests answer them with a fake.
class UserPrompts {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~UserPrompts() = default;
    virtual void showMessage(const QString& text) = 0;
    /// A message that does not wait for the user, in a box of its own: while that box is on screen
    /// the next note replaces its text (the caller gathers what it still has to say), so notes in a
    /// row make one box, not one each.
    virtual void showNote(const QString& text) { showMessage(text); }
    /// Whether the box of the last note is still on screen.
    virtual bool noteShown() const { return false; }
    virtual Answer askYesNoCancel(const QString& question) = 0;
    /// A confirmation with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& question) { return askYesNoCancel(question) == Answer::Yes; }
    /// One line of text; nothing when cancelled. A `secret` is not shown in clear while it is typed.
    virtual std::optional<QString> askText(const QString& title, const QString& label, const QString& value,
                                           bool secret) = 0;
    /// One of `items` (not empty), by its index; nothing when cancelled.
    virtual std::optional<int> askChoice(const QString& title, const QString& label, const QStringList& items) = 0;
};

/// What a value prompt takes, said whole in its label (a title bar is cut to a few letters) and in
/// the refusal of an answer it does not take.
struct ValueRule {
    QString name;  ///< what the value is: "Pushing factor"
    QString takes; ///< "a number from 1 to 100", see NumbersFrom
    /// "Pushing factor: a number from 1 to 100".
    QString label() const { return name + ": " + takes; }
    /// "Pushing factor must be a number from 1 to 100; "500" is not one".
    QString refusal(const QString& answer) const;
};

/// "a number from 1 to 100", or with `whole` "a whole number from 0 to 10" (NumbersFromText).
QString NumbersFrom(double lower, double upper, bool whole);

/// The refusal of `text` typed into a window's field `subject` that takes `takes` (see NumbersFrom):
/// ""Window size" takes a whole number from 1 to 5; "9" is not one" (FieldRefusalText).
QString FieldRefusal(const QString& subject, const QString& takes, const QString& text);

/// Asks for a value under `title` with the label of `rule`, offering `offered`. `read` takes the
/// trimmed answer and gives the value or nothing; an answer it does not take is refused with the
/// rule and gives nothing, as a cancelled prompt does, so that the setting keeps its value.
template <class Read>
auto AskValue(UserPrompts& prompts, const QString& title, const ValueRule& rule, const QString& offered, Read read)
    -> decltype(read(std::string())) {
    const std::optional<QString> answer = prompts.askText(title, rule.label(), offered, false);
    if (!answer) return std::nullopt;
    auto value = read(answer->trimmed().toStdString());
    if (!value) prompts.showMessage(rule.refusal(*answer));
    return value;
}

/// Message boxes and input boxes over `parent`.
class MessageBoxPrompts : public UserPrompts {
public:
    explicit MessageBoxPrompts(QWidget* parent) : parent_(parent) {}
    void showMessage(const QString& text) override;
    void showNote(const QString& text) override;
    bool noteShown() const override;
    Answer askYesNoCancel(const QString& question) override;
    bool askYesNo(const QString& question) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& value,
                                   bool secret) override;
    std::optional<int> askChoice(const QString& title, const QString& label, const QStringList& items) override;

private:
    QWidget* parent_; // not owned
    QPointer<QMessageBox> note_; // child of parent_
};

} // namespace qv
