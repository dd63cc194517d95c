/*
 * Words the refusals of typed values and puts messages and questions to the user in Qt's standard
 * boxes over one parent. Messages and questions hold the caller until the user answers, while
 * notes share one non-modal box that lets the program run on. A cancelled prompt comes back as
 * Cancel, false or an empty optional.
 */
#include "app/ui/user_prompts.h"

#include "core/range_words.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace qv {

QString ValueRule::refusal(const QString& answer) const {
    const QString typed = answer.trimmed();
    const QString what = typed.isEmpty() ? QStringLiteral("nothing was typed") : QStringLiteral("\"%1\" is not one").arg(typed);
    // The three texts go in with one arg call, so a "%1" or "%2" typed by the user is quoted as it
    // stands and not filled in.
    return QStringLiteral("%1 must be %2; %3").arg(name, takes, what);
}

QString FieldRefusal(const QString& subject, const QString& takes, const QString& text) {
    return QString::fromStdString(FieldRefusalText(subject.toStdString(), takes.toStdString(), text.toStdString()));
}

QString NumbersFrom(double lower, double upper, bool whole) {
    return QString::fromStdString(NumbersFromText(lower, upper, whole));
}

void MessageBoxPrompts::showMessage(const QString& text) {
    QMessageBox::information(parent_, QApplication::applicationDisplayName(), text);
}

void MessageBoxPrompts::showNote(const QString& text) {
    // The box is made for the first note and kept: closing it hides it, and the next note shows it
    // again with new text. The QPointer turns null if the parent deletes the box.
    if (!note_) {
        note_ = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                                parent_);
        note_->setObjectName("noteBox");
        note_->setModal(false);
    }
    note_->setText(text);
    note_->show();
    note_->raise();
}

bool MessageBoxPrompts::noteShown() const { return note_ && note_->isVisible(); }

UserPrompts::Answer MessageBoxPrompts::askYesNoCancel(const QString& question) {
    const auto button = QMessageBox::question(parent_, QApplication::applicationDisplayName(), question,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

bool MessageBoxPrompts::askYesNo(const QString& question) {
    return QMessageBox::question(parent_, QApplication::applicationDisplayName(), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> MessageBoxPrompts::askText(const QString& title, const QString& label, const QString& value,
                                                  bool secret) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, label, secret ? QLineEdit::Password : QLineEdit::Normal,
                                               value, &ok);
    if (!ok) return std::nullopt;
    // OK on an empty line gives an empty string, which is distinct from the empty optional of a
    // cancel.
    return text;
}

std::optional<int> MessageBoxPrompts::askChoice(const QString& title, const QString& label, const QStringList& items) {
    bool ok = false;
    const QString item = QInputDialog::getItem(parent_, title, label, items, 0, false, &ok);
    if (!ok) return std::nullopt;
    // The dialog returns the chosen text, not its position, so the index is that of the first
    // equal item; the items need distinct texts to be told apart.
    const qsizetype index = items.indexOf(item);
    if (index < 0) return std::nullopt;
    return static_cast<int>(index);
}

} // namespace qv
