// "Sections from buffer": the current plane of each stored model, opened from "Open" in the "Buffer" menu.
#pragma once

#include <QDialog>

#include <array>

namespace qv {

class TPseudoSection2d;

/// "Sections from buffer": four contour sections side by side, filled by the buffer commands with
/// the current plane of each stored model. Stays above the main window, which keeps working.
class Tbufffrm : public QDialog {
    Q_OBJECT
public:
    explicit Tbufffrm(QWidget* parent = nullptr);

    /// PseudoSection2d1 .. PseudoSection2d4, left to right and top to bottom (children).
    std::array<TPseudoSection2d*, 4> sections{};
};

} // namespace qv
