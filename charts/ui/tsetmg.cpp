/*
 * Recolours chart curves from a colour scheme and lets the user edit that scheme live in a dialog.
 * LoadFromSet keeps pointers to the set and its curves and copies the set into the controls. A
 * later edit runs changed(), which refreshes the enabled state and then calls StoreToSet to write
 * the controls back and recolour the curves through ApplySeriesColors. While loading_ is true that
 * path is blocked. Until the first LoadFromSet there is no set, so storing and restoring defaults
 * do nothing.
 */
#include "charts/ui/tsetmg.h"

#include "charts/multigraph.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/color_button.h"
#include "charts/ui/qt_color.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

// Count is set before UpdateColors so that the scheme is recomputed for the present number of
// curves. An empty list still updates the set but requests no repaint.
void ApplySeriesColors(multigraph& set, const std::vector<ChartPointSeries*>& curves) {
    set.Count = static_cast<int>(curves.size());
    set.UpdateColors();
    QCustomPlot* plot = nullptr;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const multigraph::SeriesColors c = set.SeriesColorsAt(static_cast<int>(i));
        // The pen is copied and only its colour changed, so the curve keeps its line width and
        // style.
        QPen pen = curves[i]->pen();
        pen.setColor(toQColor(c.line));
        curves[i]->setPen(pen);
        curves[i]->setBrush(QBrush(toQColor(c.fill)));
        plot = curves[i]->parentPlot();
    }
    // One repaint is requested after the loop, through the plot of the last curve, instead of one
    // per curve.
    if (plot) ChartRepaint::requestReplot(plot);
}

TsetMG::TsetMG(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TsetMG"));
    setWindowTitle(QStringLiteral("Graphics setup"));
    auto* layout = new QVBoxLayout(this);
    ModeList = new QComboBox;
    ModeList->setObjectName(QStringLiteral("ModeList"));
    ModeList->addItems({QStringLiteral("Interpolate"), QStringLiteral("Constant"), QStringLiteral("Random")});
    ModeList->setToolTip(QStringLiteral("Sets way how colors assigned to graphics"));
    layout->addWidget(ModeList);

    Palette = new QGroupBox(QStringLiteral(" Palette"));
    Palette->setToolTip(QStringLiteral("Colors for  interpolate palette"));
    auto* pg = new QGridLayout(Palette);
    const char* captions[4] = {"  Min color", "  1/3 color", "  2/3 color", "  Max color"};
    for (int i = 0; i < 4; ++i) {
        PaletteLabels[static_cast<std::size_t>(i)] = new QLabel(QLatin1String(captions[i]));
        PaletteButtons[static_cast<std::size_t>(i)] = new ColorButton;
        pg->addWidget(PaletteLabels[static_cast<std::size_t>(i)], i, 0);
        pg->addWidget(PaletteButtons[static_cast<std::size_t>(i)], i, 1);
    }
    ConstantButton = new ColorButton;
    pg->addWidget(ConstantButton, 0, 2);
    layout->addWidget(Palette);

    auto* common = new QGridLayout;
    LineApply = new QCheckBox(QStringLiteral("Apply"));
    LineButton = new ColorButton;
    LineButton->setToolTip(QStringLiteral("Lines color"));
    PointerApply = new QCheckBox(QStringLiteral("Apply"));
    PointerButton = new ColorButton;
    PointerButton->setToolTip(QStringLiteral("Pointers filling color"));
    common->addWidget(new QLabel(QStringLiteral("Line")), 0, 0);
    common->addWidget(LineApply, 0, 1);
    common->addWidget(LineButton, 0, 2);
    common->addWidget(new QLabel(QStringLiteral("Pointer")), 1, 0);
    common->addWidget(PointerApply, 1, 1);
    common->addWidget(PointerButton, 1, 2);
    Stepped = new QCheckBox(QStringLiteral("Stepped"));
    Stepped->setToolTip(QStringLiteral("Interpolated or stepped mode"));
    Steps = new QSpinBox;
    Steps->setRange(2, 20);
    Steps->setValue(4);
    Steps->setToolTip(QStringLiteral("Number of steps in color palette"));
    common->addWidget(Stepped, 2, 1);
    common->addWidget(Steps, 2, 2);
    layout->addLayout(common);

    auto* buttons = new QHBoxLayout;
    DefaultButton = new QPushButton(QStringLiteral("Default"));
    CloseButton = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(DefaultButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    // Signals are connected only after all controls exist and Steps has its starting value,
    // because changed() reads nearly all of them through updateEnabling.
    connect(ModeList, &QComboBox::currentIndexChanged, this, &TsetMG::changed);
    for (ColorButton* b : {PaletteButtons[0], PaletteButtons[1], PaletteButtons[2], PaletteButtons[3], ConstantButton,
                           LineButton, PointerButton})
        connect(b, &ColorButton::colorChanged, this, &TsetMG::changed);
    for (QCheckBox* c : {LineApply, PointerApply, Stepped}) connect(c, &QCheckBox::toggled, this, &TsetMG::changed);
    connect(Steps, &QSpinBox::valueChanged, this, &TsetMG::changed);
    connect(DefaultButton, &QPushButton::clicked, this, &TsetMG::DefaultClick);
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        StoreToSet();
        accept();
    });
}

// The curve pointers are not owned, yet each edit and the Close button use them again, so the
// curves must stay alive as long as the dialog can act on them.
void TsetMG::LoadFromSet(multigraph& set, std::vector<ChartPointSeries*> curves) {
    set_ = &set;
    curves_ = std::move(curves);
    // Without this flag the first setter that alters a control would run StoreToSet and overwrite
    // the set with control values not yet loaded.
    loading_ = true;
    // A mode outside 0 to 2 is shown as the nearest entry, for example 7 as Random; the set itself
    // keeps its value until the next store.
    ModeList->setCurrentIndex(std::clamp(set.Mode, 0, 2));
    for (std::size_t i = 0; i < 4; ++i) PaletteButtons[i]->setColor(set.PaletteColors[i]);
    ConstantButton->setColor(set.ConstantColor);
    LineApply->setChecked(set.OneLineColor != 0);
    LineButton->setColor(set.LineColor);
    PointerApply->setChecked(set.OneFillColor != 0);
    PointerButton->setColor(set.FillColor);
    Stepped->setChecked(set.Continuous == 0);
    // The spin box limits the value to its range of 2 to 20, so 30 is shown as 20 and stored as 20
    // by the next edit.
    Steps->setValue(set.Steps);
    loading_ = false;
    // Called directly, since changed() returned early for every signal raised during loading.
    updateEnabling();
}

// Mode 0 interpolates, 1 is constant and 2 random. Constant mode hides the four palette buttons
// and reuses the first label, renamed, as the caption of ConstantButton; random mode keeps the
// palette visible but disabled.
void TsetMG::updateEnabling() {
    const int mode = ModeList->currentIndex();
    Palette->setEnabled(mode != 2);
    for (std::size_t i = 0; i < 4; ++i) {
        PaletteButtons[i]->setVisible(mode != 1);
        PaletteButtons[i]->setEnabled(mode == 0);
        PaletteLabels[i]->setVisible(mode != 1 || i == 0);
    }
    PaletteLabels[0]->setText(mode == 1 ? QStringLiteral("  Color") : QStringLiteral("  Min color"));
    ConstantButton->setVisible(mode == 1);
    Stepped->setEnabled(mode == 0);
    Steps->setEnabled(mode == 0 && Stepped->isChecked());
    LineButton->setEnabled(LineApply->isChecked());
    PointerButton->setEnabled(PointerApply->isChecked());
}

// Colours are stored even when their Apply box is off, so ticking it again later brings back the
// same colour. Stepped is the inverse of Continuous: ticked stores 0.
void TsetMG::StoreToSet() {
    if (!set_) return;
    multigraph& s = *set_;
    s.Mode = ModeList->currentIndex();
    for (std::size_t i = 0; i < 4; ++i) s.PaletteColors[i] = PaletteButtons[i]->color();
    s.ConstantColor = ConstantButton->color();
    s.OneLineColor = LineApply->isChecked() ? 1 : 0;
    s.LineColor = LineButton->color();
    s.OneFillColor = PointerApply->isChecked() ? 1 : 0;
    s.FillColor = PointerButton->color();
    s.Continuous = Stepped->isChecked() ? 0 : 1;
    s.Steps = Steps->value();
    ApplySeriesColors(s, curves_);
}

void TsetMG::changed() {
    if (loading_) return;
    updateEnabling();
    StoreToSet();
}

void TsetMG::DefaultClick() {
    if (!set_) return;
    set_->SetSettingsText(set_->DefaultSettingsText);
    set_->StyleText = set_->DefaultStyleText;
    ApplySeriesColors(*set_, curves_);
    // The controls must follow the restored set, or the next edit would store their old values
    // over the defaults. curves_ is passed by value, so LoadFromSet moves from a copy and not from
    // the member itself.
    LoadFromSet(*set_, curves_);
}

} // namespace qv
