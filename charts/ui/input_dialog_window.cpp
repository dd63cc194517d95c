/*
 * Shows a modal form built from the given fields and waits for the user's answer. The typed texts
 * go back into the fields only on OK; Cancel or closing the window leaves them untouched and
 * returns false.
 */
#include "charts/ui/input_dialog_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <vector>

namespace qv {

bool InputDialogWindow::runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(QString::fromStdString(caption));
    auto* form = new QFormLayout(&dialog);
    // Filled in the order of the fields, so index i pairs an edit with its field when the texts
    // are copied back.
    std::vector<QLineEdit*> edits;
    for (const InputDialogField& f : fields) {
        auto* edit = new QLineEdit(QString::fromStdString(f.text), &dialog);
        edit->setObjectName(QString::fromStdString(f.label));
        if (!f.prompt.empty()) edit->setToolTip(QString::fromStdString(f.prompt));
        form->addRow(QString::fromStdString(f.label), edit);
        edits.push_back(edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].text = edits[i]->text().toStdString();
    return true;
}

} // namespace qv
