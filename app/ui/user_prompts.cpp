#include "app/ui/user_prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace qv {

void MessageBoxPrompts::showMessage(const QString& text) {
    QMessageBox::information(parent_, QApplication::applicationDisplayName(), text);
}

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
    return text;
}

} // namespace qv
