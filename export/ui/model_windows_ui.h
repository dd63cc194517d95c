#pragma once

// The model windows of "Plot MOD2D model": one floating section window per view, set up as a
// stand-alone viewer in the look of the main window's model section.

#include "export/model_windows.h"

#include <QList>
#include <QPointer>

class QWidget;

namespace qv {

class TImpform;
class TTModelSection2d;

/// Creates and shows (without blocking) one window per view, each further one cascaded below and
/// right of the one before. `main` lends its palette (respaced
/// evenly, its colour table reversed as the section keeps it), its smoothed display for ".mod2d"
/// sections and its axis scales for layered ones. The windows free themselves when closed.
QList<QPointer<TImpform>> ShowModelWindows(const std::vector<ModelWindowView>& views, const TTModelSection2d& main,
                                           QWidget* parent);

} // namespace qv
