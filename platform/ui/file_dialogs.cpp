/*
 * Opens Qt's file dialogs and hands their answer to fileMeantBy, with a list box as the way to ask
 * when several files fit. Whichever dialog it was, a cancel arrives as an empty string, passes
 * through fileMeantBy and leaves as an empty string.
 */
#include "platform/ui/file_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>

namespace qv {

QString fileMeantByDialog(QWidget* parent, const QString& title, const QString& shown, FileUse use) {
    const std::optional<QString> file =
        fileMeantBy(shown, [&](const QString& question, const QStringList& files) -> std::optional<int> {
            bool ok = false;
            const QString picked = QInputDialog::getItem(parent, title, question, files, 0, false, &ok);
            if (!ok) return std::nullopt;
            // getItem gives the text of the row, not its place; the list is not editable, so the
            // text is one of `files`.
            return static_cast<int>(files.indexOf(picked));
        },
        use);
    return file.value_or(QString());
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                     QString* selectedFilter) {
    return fileMeantByDialog(parent, caption, QFileDialog::getOpenFileName(parent, caption, folder, filter, selectedFilter),
                             FileUse::Read);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                     QString* selectedFilter) {
    return fileMeantByDialog(parent, caption, QFileDialog::getSaveFileName(parent, caption, folder, filter, selectedFilter),
                             FileUse::Write);
}

QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    // Read, since the folder dialog picks one that exists.
    return fileMeantByDialog(parent, caption, QFileDialog::getExistingDirectory(parent, caption, folder), FileUse::Read);
}

} // namespace qv
