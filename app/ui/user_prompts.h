#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace qv {

/// The questions and messages the main window puts to the user. The program answers them with
/// message boxes; tests answer them with a fake.
class UserPrompts {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~UserPrompts() = default;
    virtual void showMessage(const QString& text) = 0;
    virtual Answer askYesNoCancel(const QString& question) = 0;
    /// A confirmation with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& question) { return askYesNoCancel(question) == Answer::Yes; }
    /// One line of text; nothing when cancelled. A `secret` is not shown in clear while it is typed.
    virtual std::optional<QString> askText(const QString& title, const QString& label, const QString& value,
                                           bool secret) = 0;
};

/// Message boxes and input boxes over `parent`.
class MessageBoxPrompts : public UserPrompts {
public:
    explicit MessageBoxPrompts(QWidget* parent) : parent_(parent) {}
    void showMessage(const QString& text) override;
    Answer askYesNoCancel(const QString& question) override;
    bool askYesNo(const QString& question) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& value,
                                   bool secret) override;

private:
    QWidget* parent_; // not owned
};

} // namespace qv
