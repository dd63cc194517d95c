#pragma once

// The last step of building the main window: its menus and its toolbar put into their designed
// order. Every builder made its own items; this pass orders what exists, sets the separators, fills
// in captions and quoted hints that a builder left out, and stands in with a disabled item for each
// designed item that no builder made, so the whole command surface is visible from the start.

class QAction;
class QMenuBar;
class QToolBar;

namespace qv {

void ArrangeCommandSurface(QMenuBar& bar, QToolBar& toolbar);

/// True for the disabled stand-ins of items that are not built yet. They stay disabled whatever
/// enables the commands around them.
bool IsStandIn(const QAction* item);

} // namespace qv
