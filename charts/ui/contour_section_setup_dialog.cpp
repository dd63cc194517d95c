/*
 * Edits the display settings of one pseudo-section chart at a time. LoadFromChart remembers the
 * chart and fills the controls, and StoreToChart writes them back, so loading must come first;
 * without a chart the actions that need one return at once. Apply stores, reloads and repaints,
 * whereas Font and Settings change the chart's data directly, without waiting for Apply. Limits
 * are shown multiplied by the chart's ValueScale and divided by it again when stored.
 */
#include "charts/ui/contour_section_setup_dialog.h"

#include "charts/ui/chart_hooks.h"
#include "charts/ui/level_editor.h"
#include "charts/ui/pseudo_section_2d.h"
#include "core/number_text.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// The box has no parent yet; adding it to a layout that belongs to a widget gives it an owner.
// Values set later are clamped to low and high, so with 0 to 100 a loaded margin of 120 shows as
// 100.
QSpinBox* spin(const char* name, int low, int high, const QString& hint) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setToolTip(hint);
    return box;
}

} // namespace

TPseudosetupForm::TPseudosetupForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PseudosetupForm"));
    setWindowTitle(QStringLiteral("Contour-section setup"));
    auto* layout = new QVBoxLayout(this);

    auto* margins = new QGroupBox(QStringLiteral("Box margins (pixels)"));
    auto* mg = new QGridLayout(margins);
    const auto hint = [](const char* side) {
        return QStringLiteral("%1 margin of image. Change it if some parts of of image doesn't fit in window.")
            .arg(QLatin1String(side));
    };
    LeftMargin = spin("LeftMargin", 0, 100, hint("Left"));
    TopMargin = spin("TopMargin", 0, 100, hint("Top"));
    RightMargin = spin("RightMargin", 0, 100, hint("Right"));
    BottomMargin = spin("BottomMargin", 0, 100, hint("Bottom"));
    mg->addWidget(new QLabel(QStringLiteral("  Left margin")), 0, 0);
    mg->addWidget(LeftMargin, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("  Top margin")), 1, 0);
    mg->addWidget(TopMargin, 1, 1);
    mg->addWidget(new QLabel(QStringLiteral("  Right margin")), 2, 0);
    mg->addWidget(RightMargin, 2, 1);
    mg->addWidget(new QLabel(QStringLiteral("  Bottom margin")), 3, 0);
    mg->addWidget(BottomMargin, 3, 1);
    layout->addWidget(margins);

    auto* scale = new QGroupBox(QStringLiteral("ColorScale "));
    auto* sg = new QGridLayout(scale);
    NumLevels = spin("NumLevels", 2, 100, QStringLiteral("Number of contours"));
    sg->addWidget(new QLabel(QStringLiteral("  Num levels")), 0, 0);
    sg->addWidget(NumLevels, 0, 1);
    PSLinesVisible = new QCheckBox(QStringLiteral("  Isolines"));
    PSLinesVisible->setObjectName(QStringLiteral("PSLinesVisible"));
    PSLinesVisible->setToolTip(QStringLiteral("This turns on or off the contour "));
    PSLabels = new QCheckBox(QStringLiteral("  Labels"));
    PSLabels->setObjectName(QStringLiteral("PSLabels"));
    PSLabels->setToolTip(QStringLiteral("This turns on or off the labels\non  isolines."));
    Fixed = new QCheckBox(QStringLiteral("Fixed"));
    Fixed->setObjectName(QStringLiteral("Fixed"));
    Fixed->setToolTip(QStringLiteral("Lock colorscale graphic settings"));
    BitBtn1 = new QPushButton(QStringLiteral("Settings"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("Colorscale settings"));
    sg->addWidget(PSLinesVisible, 1, 0);
    sg->addWidget(PSLabels, 1, 1);
    sg->addWidget(Fixed, 2, 0);
    sg->addWidget(BitBtn1, 2, 1);
    layout->addWidget(scale);

    auto* limits = new QGroupBox(QStringLiteral("User data limits"));
    auto* lg = new QGridLayout(limits);
    PSuseExternal = new QCheckBox;
    PSuseExternal->setObjectName(QStringLiteral("PSuseExternal"));
    PSuseExternal->setToolTip(QStringLiteral("Check it ON if minimum and maximum will be user defined"));
    MinimumEdit = new QLineEdit;
    MinimumEdit->setObjectName(QStringLiteral("MinimumEdit"));
    MinimumEdit->setToolTip(QStringLiteral("Sets minimal isoline value "));
    MaximumEdit = new QLineEdit;
    MaximumEdit->setObjectName(QStringLiteral("MaximumEdit"));
    MaximumEdit->setToolTip(QStringLiteral("Sets maximal isoline value "));
    lg->addWidget(PSuseExternal, 0, 0);
    lg->addWidget(new QLabel(QStringLiteral("  Minimum")), 1, 0);
    lg->addWidget(MinimumEdit, 1, 1);
    lg->addWidget(new QLabel(QStringLiteral("  Maximum")), 2, 0);
    lg->addWidget(MaximumEdit, 2, 1);
    layout->addWidget(limits);

    auto* buttons = new QHBoxLayout;
    abcPicBtn3 = new QPushButton(QStringLiteral("Apply"));
    abcPicBtn3->setObjectName(QStringLiteral("abcPicBtn3"));
    abcPicBtn4 = new QPushButton(QStringLiteral("Cancel"));
    abcPicBtn4->setObjectName(QStringLiteral("abcPicBtn4"));
    Button1 = new QPushButton(QStringLiteral("Font"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("Colorscale font settings"));
    for (QPushButton* b : {abcPicBtn3, abcPicBtn4, Button1}) {
        // Push buttons in a QDialog are auto-default unless told otherwise; this keeps Enter in a
        // limit field from pressing one of these three.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(abcPicBtn3, &QPushButton::clicked, this, &TPseudosetupForm::abcPicBtn3Click);
    connect(abcPicBtn4, &QPushButton::clicked, this, &TPseudosetupForm::abcPicBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TPseudosetupForm::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TPseudosetupForm::Button1Click);
    // toggled also fires when code changes a check box, but not when setChecked repeats the
    // current state, which is why LoadFromChart calls updateEnabling itself.
    connect(PSuseExternal, &QCheckBox::toggled, this, &TPseudosetupForm::updateEnabling);
    connect(PSLinesVisible, &QCheckBox::toggled, this, &TPseudosetupForm::updateEnabling);
    // A window that is not a QDialog is not run and gives 0.
    execWindow = [](QWidget& window) {
        auto* dialog = qobject_cast<QDialog*>(&window);
        return dialog ? dialog->exec() : 0;
    };
}

// Defined here because the header only forward-declares Tcontsetfrm, and the unique_ptr needs the
// complete type to delete it.
TPseudosetupForm::~TPseudosetupForm() = default;

Tcontsetfrm& TPseudosetupForm::levelEditor() {
    // The editor has both a Qt parent and a unique_ptr. Members are destroyed before the QWidget
    // base deletes its children, so the editor has already left the parent's child list and is
    // deleted once.
    if (!levelEditor_) levelEditor_ = std::make_unique<Tcontsetfrm>(this);
    return *levelEditor_;
}

// Labels can be chosen only while isolines are on, and the limits edited only while user limits
// are on. Disabled controls keep their values, and StoreToChart still reads them.
void TPseudosetupForm::updateEnabling() {
    PSLabels->setEnabled(PSLinesVisible->isChecked());
    MinimumEdit->setEnabled(PSuseExternal->isChecked());
    MaximumEdit->setEnabled(PSuseExternal->isChecked());
}

void TPseudosetupForm::LoadFromChart(TPseudoSection2d& chart) {
    chart_ = &chart;
    const PseudoSectionData& d = chart.data();
    LeftMargin->setValue(d.Margins.left);
    TopMargin->setValue(d.Margins.top);
    RightMargin->setValue(d.Margins.right);
    BottomMargin->setValue(d.Margins.bottom);
    NumLevels->setValue(d.LevelCount);
    PSLinesVisible->setChecked(d.ShowIsolines);
    PSuseExternal->setChecked(d.FixedLimits);
    // Shown in display units: a UserMin of 0.05 with a ValueScale of 1000 appears as 50.
    MinimumEdit->setText(qtext(FloatToTextDigits(d.UserMin * d.ValueScale, 0, 1)));
    MaximumEdit->setText(qtext(FloatToTextDigits(d.UserMax * d.ValueScale, 0, 1)));
    Fixed->setChecked(d.CustomLevels);
    PSLabels->setChecked(d.ShowLabels);
    updateEnabling();
}

void TPseudosetupForm::StoreToChart() {
    if (!chart_) return;
    PseudoSectionData& d = chart_->data();
    d.Margins.left = LeftMargin->value();
    d.Margins.top = TopMargin->value();
    d.Margins.right = RightMargin->value();
    d.Margins.bottom = BottomMargin->value();
    // The margins go to the axis rect as well as to the data, so the plot's layout and the stored
    // settings agree.
    chart_->axisRect()->setMargins(QMargins(d.Margins.left, d.Margins.top, d.Margins.right, d.Margins.bottom));
    d.LevelCount = NumLevels->value();
    d.ShowIsolines = PSLinesVisible->isChecked();
    d.FixedLimits = PSuseExternal->isChecked();
    // A limit that is no number must not become 123456789 / scale, which would set a limit of
    // its own; the old limit stays.
    const double scale = d.ValueScale != 0.0 ? d.ValueScale : 1.0;
    const double low = TextToFloatChecked(MinimumEdit->text().toStdString(), false, 0, 0);
    const double high = TextToFloatChecked(MaximumEdit->text().toStdString(), false, 0, 0);
    // Each limit is judged separately, so one unreadable field does not block the other. Dividing
    // reverses the scaling of LoadFromChart: 50 with a scale of 1000 is stored as 0.05. A scale of
    // 0 counts as 1 to avoid dividing by zero.
    if (!isNoValue(low)) d.UserMin = low / scale;
    if (!isNoValue(high)) d.UserMax = high / scale;
    d.CustomLevels = Fixed->isChecked();
    d.ShowLabels = PSLabels->isChecked();
    // Runs after the fields above are written, so the rebuild and the level computation work from
    // the new count, limits and flags.
    chart_->Rebuild(false);
    d.ComputeLevels();
    chart_->Redraw();
}

void TPseudosetupForm::abcPicBtn3Click() {
    if (!chart_) return;
    StoreToChart();
    // Reloading shows what the chart really holds: text that was no number gives way to the limit
    // that was kept.
    LoadFromChart(*chart_);
    chart_->BuildPaletteTexture();
    chart_->data().ComputeLevels();
    chart_->Redraw();
    ChartRepaint::requestReplot(chart_);
}

// Closes the window without restoring anything; settings already applied, and changes made through
// Font or Settings, stay in the chart.
void TPseudosetupForm::abcPicBtn4Click() { reject(); }

void TPseudosetupForm::Button1Click() {
    if (!chart_) return;
    bool ok = false;
    // ok is false when the font dialog is cancelled, and the chart then keeps its font.
    const QFont font = QFontDialog::getFont(&ok, chart_->ColorBarFont, this);
    if (ok) {
        chart_->ColorBarFont = font;
        ChartRepaint::requestReplot(chart_);
    }
}

// Copies the chart's levels, colours and line flags into the editor, runs it modally, then copies
// them back. The result of execWindow is not consulted: whatever editor.data holds afterwards goes
// to the chart.
void TPseudosetupForm::BitBtn1Click() {
    if (!chart_) return;
    PseudoSectionData& d = chart_->data();
    // Brings the level list into line with the spin box before it is handed over: with 12 in the
    // box and 10 levels in the chart, the levels are computed anew for 12.
    if (NumLevels->value() != static_cast<int>(d.Levels.size())) {
        d.LevelCount = NumLevels->value();
        d.ComputeLevels();
    }
    // Set before the editor opens, so both flags stay on even if nothing is edited there.
    d.FixedLimits = true;
    d.CustomLevels = true;
    Fixed->setChecked(true);

    Tcontsetfrm& editor = levelEditor();
    LevelEditorData& e = editor.data;
    e.Factor = d.ValueScale;
    e.Levels = d.Levels;
    e.FillColors = d.FillColors;
    e.LineColors = d.LineColors;
    // The editor needs one visibility flag per level. If the sizes differ, the old flags no longer
    // match the levels, so every line becomes visible.
    if (d.ShowLine.size() != d.Levels.size()) d.ShowLine.assign(d.Levels.size(), true);
    e.LineVisible = d.ShowLine;
    e.LevelCount = d.LevelCount;
    // The palettes are passed by pointer, unlike the lists above, so a change made through them
    // reaches the chart's data without a copy back.
    e.LinePalette = &d.LinePalette;
    e.FillPalette = &d.FillPalette;
    // The editor is reused between openings, so an earlier session's flag must be cleared for the
    // test after the run to mean this session.
    e.LevelsChanged = false;
    editor.FillGrid();
    editor.LevelDataValues.clear();
    for (int i = 1; i < d.PointCount; ++i) editor.LevelDataValues.push_back(d.PointList[static_cast<std::size_t>(i)].Value);
    editor.LevelsLogarithmic = d.LogScale;

    if (execWindow) execWindow(editor);

    // The first and last levels become the limits, which relies on an ascending list: levels from
    // 0.01 to 0.5 with a scale of 1000 show 10 and 500. Only the fields change here; UserMin and
    // UserMax follow when StoreToChart runs.
    if (e.LevelsChanged && !e.Levels.empty()) {
        PSuseExternal->setChecked(true);
        MinimumEdit->setText(qtext(FloatToTextDigits(e.Levels.front() * d.ValueScale, 0, 1)));
        MaximumEdit->setText(qtext(FloatToTextDigits(e.Levels.back() * d.ValueScale, 0, 1)));
    }
    // Keeping the count and the spin box equal to the list size, within the box's range of 2 to
    // 100, stops the next opening from recomputing the edited levels. Nothing is redrawn here;
    // Apply does that.
    d.LevelCount = static_cast<int>(e.Levels.size());
    NumLevels->setValue(d.LevelCount);
    d.Levels = e.Levels;
    d.FillColors = e.FillColors;
    d.LineColors = e.LineColors;
    d.ShowLine = e.LineVisible;
}

} // namespace qv
