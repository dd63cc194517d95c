#pragma once

// The floating section window: a stay-on-top window with a model section of its own, over which
// an outline given by its creator is drawn. It frees itself when closed; loading a project or new
// data closes every one of them.

#include "core/arrays.h"

#include <QWidget>

namespace qv {

class TTModelSection2d;

class TImpform : public QWidget {
    Q_OBJECT
public:
    /// `parent`: the main window, on which the window opens centred (and with which it goes).
    explicit TImpform(QWidget* parent = nullptr);

    TTModelSection2d* TModelSection2d1 = nullptr; ///< fills the window; child of it
    /// (x, z) points in section coordinates, drawn as one open line over the picture; empty: none.
    arofcomplexM OutlinePolygon;

    /// Closes, and so frees, every floating section window of the program.
    static void CloseAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};

} // namespace qv
