#pragma once

// The "Model setup" dialog of the model sections: colours of the mesh, borders, selection and
// fixed cells, the palette (with a histogram of the section's values), the colour-bar font, the
// picture margins, the image transparency and the magic-wand tolerance. One dialog serves every
// section of the run; it is loaded from the section that opens it and applies to that section.

#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;
class QSpinBox;
class QTabWidget;

namespace qv {

class ColorButton;
class TTModelSection2d;

class TSetupfrm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupfrm(QWidget* parent = nullptr);

    /// The dialog every section's "Setup" shows: made at the first use, kept for the run.
    static TSetupfrm& Shared();
    /// Told by every "Apply" the section's left and right margins, so that the main window's two
    /// data panes line up with it. The main window installs it; unset: nothing more happens.
    static std::function<void(int left, int right)> MainPaneMargins;

    /// Remembers the section and puts its settings into the controls.
    void LoadFrom(TTModelSection2d& section);
    /// "Apply": the controls into the section, which is redrawn.
    void Apply();
    /// "Palette": the colour palette dialog on the section's palette, with the section's value
    /// axis and the histogram of its values. The section's colours follow at the next "Apply".
    void PaletteClick();
    /// "Font": the colour bar's font.
    void FontClick();

    QPointer<TTModelSection2d> EditedSection;

    QPushButton* abcPicBtn3 = nullptr; ///< "Apply"
    QPushButton* abcPicBtn4 = nullptr; ///< "Cancel"
    QPushButton* abcPicBtn1 = nullptr; ///< "Default", hidden
    QTabWidget* PageControl1 = nullptr;
    ColorButton* PSMaxContour = nullptr;    ///< mesh
    ColorButton* dfsColorButton1 = nullptr; ///< borders
    ColorButton* dfsColorButton2 = nullptr; ///< selection; its "Inverted" gives white
    ColorButton* dfsColorButton3 = nullptr; ///< fixed cells
    QPushButton* BitBtn1 = nullptr;         ///< "Palette"
    QPushButton* Button1 = nullptr;         ///< "Font"
    QSpinBox* SpinEdit6 = nullptr;          ///< wand tolerance, per cent
    QSpinBox* SpinEdit1 = nullptr;          ///< transparency, per cent
    QSpinBox* PSLeftval = nullptr;
    QSpinBox* PStopval = nullptr;
    QSpinBox* PSRightval = nullptr;
    QSpinBox* PSBottomval = nullptr;
};

} // namespace qv
