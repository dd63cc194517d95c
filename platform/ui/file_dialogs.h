#pragma once

// Qt's file dialogs give a name that is no text as another (see file_names.h): these give the file
// the user chose, by its bytes, asking which one is meant where the dialog showed several as one.

#include "platform/file_names.h"

#include <QString>

class QWidget;

namespace qv {

/// The file the answer `shown` of a file dialog titled `title` stands for (see fileMeantBy), asked
/// of the user over `parent` where it fits several; empty when `shown` is or the user cancels.
QString fileMeantByDialog(QWidget* parent, const QString& title, const QString& shown, FileUse use);

/// QFileDialog::getOpenFileName, giving the file as fileMeantByDialog does.
QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                     QString* selectedFilter = nullptr);
/// QFileDialog::getSaveFileName, giving the file to write as fileMeantByDialog does.
QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                     QString* selectedFilter = nullptr);

/// QFileDialog::getExistingDirectory, giving the folder as fileMeantByDialog does.
QString existingFolder(QWidget* parent, const QString& caption, const QString& folder);

} // namespace qv
