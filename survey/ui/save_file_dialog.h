#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

/// A modal save dialog with `filters`, opened on filter `filterIndex` (1-based); returns the
/// chosen file (empty when cancelled) and gives back the chosen filter's index.
QString AskSaveFileName(QWidget* parent, const QString& title, const QStringList& filters, int& filterIndex);

} // namespace qv
