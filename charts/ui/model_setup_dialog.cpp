/*
 * Copies the settings of one section into a tabbed dialog and writes them back on Apply. LoadFrom
 * must run first: it stores the section in a QPointer, which turns null when the section is
 * destroyed, and Apply and both button handlers return early on null. Colours, margins,
 * transparency and tolerance wait in the controls until Apply. The font goes to the section as
 * soon as it is chosen, and the palette is handed to its own dialog by reference, so Cancel here
 * does not take those two back.
 */
#include "charts/ui/model_setup_dialog.h"

#include "charts/model_section_editing.h"
#include "charts/ui/color_button.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/window_placement.h"
#include "charts/ui/palette_dialog.h"

#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

/// White: the selection hatch takes the contrast colour of each cell.
constexpr TColor InvertedSelection = 0xFFFFFF;

// QSpinBox clamps to its range, so an out-of-range setting changes on a round trip: a margin of
// 150 loads as 100, and the next Apply stores 100.
QSpinBox* spinEdit(QWidget* parent, int lo, int hi, const QString& hint) {
    auto* box = new QSpinBox(parent);
    box->setRange(lo, hi);
    box->setToolTip(hint);
    return box;
}

ColorButton* colorButton(QWidget* parent, const char* name, const QString& hint) {
    auto* button = new ColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    return button;
}

} // namespace

std::function<void(int, int)> TSetupfrm::MainPaneMargins;

TSetupfrm& TSetupfrm::Shared() { return SharedWindow<TSetupfrm>(); }

// Builds the controls without section values; LoadFrom supplies those. Each widget gets a Qt
// parent or is adopted through a layout, so the raw pointers kept as members are never deleted by
// hand.
TSetupfrm::TSetupfrm(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setWindowTitle(tr("Model setup"));
    setFixedSize(358, 313);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    auto* colors = new QWidget(PageControl1);
    auto* colorForm = new QFormLayout(colors);
    PSMaxContour = colorButton(colors, "PSMaxContour", tr("Basic mesh color"));
    dfsColorButton1 = colorButton(colors, "dfsColorButton1", tr("Color of borders between contrast cells. "));
    dfsColorButton2 = colorButton(colors, "dfsColorButton2", tr("Color of selection pattern."));
    // Ties the "Inverted" choice to the same white that LoadFrom and Apply use as the mark for
    // inversion; the three places must agree.
    dfsColorButton2->setOtherColor(tr("Inverted"), InvertedSelection);
    dfsColorButton3 = colorButton(colors, "dfsColorButton3", tr("Color of fixed pattern (if cell locked)."));
    colorForm->addRow(tr("  Mesh"), PSMaxContour);
    colorForm->addRow(tr("  Body border"), dfsColorButton1);
    colorForm->addRow(tr("  Selection"), dfsColorButton2);
    colorForm->addRow(tr("  Fixed"), dfsColorButton3);
    BitBtn1 = new QPushButton(tr("Palette"), colors);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setToolTip(tr("Colorscale settings"));
    Button1 = new QPushButton(tr("Font"), colors);
    Button1->setObjectName("Button1");
    Button1->setToolTip(tr("Colorscale font settings"));
    auto* colorButtons = new QHBoxLayout;
    colorButtons->addWidget(BitBtn1);
    colorButtons->addWidget(Button1);
    colorForm->addRow(colorButtons);
    PageControl1->addTab(colors, tr("Colors"));

    auto* options = new QWidget(PageControl1);
    auto* optionForm = new QFormLayout(options);
    SpinEdit6 = spinEdit(options, 0, 200,
                         tr("For magic wand tool defines tolerance threshold of cells which goes to selection. "));
    SpinEdit1 = spinEdit(options, 0, 80, tr("Transparency of image in percents"));
    optionForm->addRow(tr("  Selection admissibility, %"), SpinEdit6);
    optionForm->addRow(tr("  Transparency"), SpinEdit1);
    auto* margins = new QGroupBox(tr("Box margins (pixels)"), options);
    auto* marginForm = new QFormLayout(margins);
    PSLeftval = spinEdit(margins, 0, 100,
                         tr("Left margin of image. Change it if some parts of of image doesn't fit in window."));
    PStopval = spinEdit(margins, 0, 100,
                        tr("Top margin of image. Change it if some parts of of image doesn't fit in window."));
    PSRightval = spinEdit(margins, 0, 100,
                          tr("Right margin of image. Change it if some parts of of image doesn't fit in window."));
    PSBottomval = spinEdit(margins, 0, 100,
                           tr("Bottom margin of image. Change it if some parts of of image doesn't fit in window."));
    marginForm->addRow(tr("  Left margin"), PSLeftval);
    marginForm->addRow(tr("  Top margin"), PStopval);
    marginForm->addRow(tr("  Right margin"), PSRightval);
    marginForm->addRow(tr("  Bottom margin"), PSBottomval);
    optionForm->addRow(margins);
    PageControl1->addTab(options, tr("Options"));
    SpinEdit6->setObjectName("SpinEdit6");
    SpinEdit1->setObjectName("SpinEdit1");
    PSLeftval->setObjectName("PSLeftval");
    PStopval->setObjectName("PStopval");
    PSRightval->setObjectName("PSRightval");
    PSBottomval->setObjectName("PSBottomval");

    auto* buttons = new QHBoxLayout;
    abcPicBtn1 = new QPushButton(tr("Default"), this);
    abcPicBtn1->hide();
    abcPicBtn3 = new QPushButton(tr("Apply"), this);
    abcPicBtn3->setObjectName("abcPicBtn3");
    abcPicBtn4 = new QPushButton(tr("Cancel"), this);
    abcPicBtn4->setObjectName("abcPicBtn4");
    buttons->addStretch();
    buttons->addWidget(abcPicBtn1);
    buttons->addWidget(abcPicBtn3);
    buttons->addWidget(abcPicBtn4);
    layout->addLayout(buttons);

    // Apply is connected without accept(), so the dialog stays open and the settings can be
    // applied repeatedly.
    connect(abcPicBtn3, &QPushButton::clicked, this, &TSetupfrm::Apply);
    connect(abcPicBtn4, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TSetupfrm::PaletteClick);
    connect(Button1, &QPushButton::clicked, this, &TSetupfrm::FontClick);
}

// Calling it again switches the dialog to another section and overwrites control values that were
// not applied.
void TSetupfrm::LoadFrom(TTModelSection2d& section) {
    EditedSection = &section;
    const ModelSectionData& d = section.data();
    SpinEdit1->setValue(d.Transparency);
    PSLeftval->setValue(d.Margins.left);
    PStopval->setValue(d.Margins.top);
    PSRightval->setValue(d.Margins.right);
    PSBottomval->setValue(d.Margins.bottom);
    PSMaxContour->setColor(d.MeshColor);
    dfsColorButton1->setColor(d.BorderColor);
    // The inversion flag wins over the stored colour: the button shows white whatever
    // SelectionColor holds.
    dfsColorButton2->setColor(d.SelectionInverted ? InvertedSelection : d.SelectionColor);
    dfsColorButton3->setColor(d.FixedColor);
    SpinEdit6->setValue(d.WandTolerance);
}

void TSetupfrm::Apply() {
    TTModelSection2d* section = EditedSection;
    if (!section) return;
    ModelSectionData& d = section->data();
    d.Transparency = SpinEdit1->value();
    // The initialiser is positional, with right before top, unlike the order of the controls on
    // the page.
    d.Margins = ChartMargins{PSLeftval->value(), PSRightval->value(), PStopval->value(), PSBottomval->value()};
    d.MeshColor = PSMaxContour->color();
    d.BorderColor = dfsColorButton1->color();
    // Reverses the mapping in LoadFrom. White always means inverted, so a plain white selection
    // colour cannot be expressed, and SelectionColor becomes white as well.
    d.SelectionInverted = dfsColorButton2->color() == InvertedSelection;
    d.SelectionColor = dfsColorButton2->color();
    d.FixedColor = dfsColorButton3->color();
    d.WandTolerance = SpinEdit6->value();
    // Both calls come after the last field is written, so the section refreshes from a complete
    // set of settings.
    section->PaletteChanged();
    section->ResizeImage();
    // The hook may be empty, and calling an empty std::function throws.
    if (MainPaneMargins) MainPaneMargins(d.Margins.left, d.Margins.right);
}

// Axis, histogram and step controls are filled in before exec(), which blocks until the palette
// dialog closes.
void TSetupfrm::PaletteClick() {
    TTModelSection2d* section = EditedSection;
    if (!section) return;
    ModelSectionData& d = section->data();
    Tgradfrmsetup dialog(d.Palette, this);
    // The axis is logarithmic only when the effective scale mode is 1.
    dialog.ShowValueAxis(d.ColorMin, d.ColorMax, d.EffectiveScaleMode() == 1);
    dialog.PaletteHistogram = ModelSectionHistogram(d);
    dialog.LoadPalette();
    dialog.exec();
}

void TSetupfrm::FontClick() {
    TTModelSection2d* section = EditedSection;
    if (!section) return;
    bool ok = false;
    // A font chosen by point size reports a pixel size of -1 and is converted at 96 dots per inch:
    // 9 points become 9 * 96 / 72 = 12 pixels.
    QFont font = QFontDialog::getFont(&ok, section->ColorBarFont, this, tr("Font"));
    if (!ok) return;
    // The bar lays its texts out in pixels.
    if (font.pixelSize() <= 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0))));
    section->ColorBarFont = font;
    section->replot();
}

} // namespace qv
