#pragma once

// Runs an automatic node-line search on a worker thread while its window waits: the window takes
// no input meanwhile, and the search's progress reaches a status label through queued calls.

#include "meshui/node_line_search.h"

#include <functional>

class QLabel;
class QWidget;

namespace qv {

/// Runs `search` (which reports through the progress function it is given) on a worker thread;
/// returns when it has finished. `window` is disabled meanwhile; `label` shows "N% done".
void RunNodeSearch(QWidget* window, QLabel* label, const std::function<void(const NodeSearchProgress&)>& search);

} // namespace qv
