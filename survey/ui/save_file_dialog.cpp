/*
 * Runs a Qt save dialog and turns the caller's 1-based filter number into a list position and
 * back; cancelling leaves filterIndex as it was.
 */
#include "survey/ui/save_file_dialog.h"

#include "platform/ui/file_dialogs.h"

#include <QFileDialog>

namespace qv {

QString AskSaveFileName(QWidget* parent, const QString& title, const QStringList& filters, int& filterIndex) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // An index out of range falls back to the first filter.
    dialog.selectNameFilter(filters.value(filterIndex - 1, filters.value(0)));
    if (dialog.exec() != QDialog::Accepted) return QString();
    filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return fileMeantByDialog(parent, title, dialog.selectedFiles().value(0), FileUse::Write);
}

} // namespace qv
