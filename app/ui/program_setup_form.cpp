/*
 * Shows and edits the calculation settings of a SetupTarget in a dialog of three tabs.
 * LoadSettings copies the target into the widgets and keeps in shown_ the text its number fields
 * were given; ApplySettings compares against that, reads into locals, and writes to the target
 * only when no refusal is left. Cell groups are edited in grouping_, while offGrouping_ keeps them
 * when grouping is off and pendingPlaneDir_ holds a plane direction until Apply. The signal
 * handlers keep dependent widgets in step and also run during a load, so the order of steps in
 * LoadSettings matters.
 */
#include "app/ui/program_setup_form.h"

#include "app/cell_grouping.h"
#include "app/open_pipeline.h"
#include "app/ui/user_prompts.h"
#include "app/ui/whole_number_box.h"
#include "core/number_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// Both are positions in the item list of ComboBox10 and, at the same time, values stored in
// InversionMethod: "Blocks" is item 3, "Focused" item 4. Reordering that list changes what stored
// jobs mean.
constexpr int MethodFocused = 4;
constexpr int MethodBlocks = 3;

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setEditable(editable);
    // The items are values to pick: a typed number stays as typed (the completer made 10 into 100)
    // and does not join the list.
    if (editable) {
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    return box;
}

/// `text` when it reads back as exactly `v`, else the shortest text that does: a box shows the
/// value the job carries, not one rounded for the eye.
QString exactText(const QString& text, double v) {
    return TextToFloatChecked(text.toStdString(), true, 0, 0) == v ? text
                                                                    : QString::fromStdString(FloatToTextShortest(v));
}

QString numberText(double v) { return exactText(QString::fromStdString(FloatToTextDigits(v, 0, 1)), v); }

/// The whole numbers a spin box takes.
struct SpinRange {
    int lower;
    int upper;
};
// Each range serves twice: showSpin gives it to the box, widened if the stored value lies outside,
// and ApplySettings judges a changed value by the range as written here.
constexpr SpinRange IterationLimitRange{1, 1000};
constexpr SpinRange SolverIterationsRange{1, 100000};
constexpr SpinRange SingularityWindowRange{0, 7};

/// Side of the square the smoothness-ratio box is drawn in: the box is 20 pixels on its long side.
constexpr int ShapeSlot = 24;

/// The number in `text` within [lower, upper]; false when there is none.
bool readNumber(const QString& text, double lower, double upper, double& value) {
    const double v = TextToFloatChecked(text.toStdString(), true, lower, upper);
    // The shared reader takes a bound of 0 as open (sharpness from 0, chargeability); here every
    // range is closed on both sides.
    if (isNoValue(v) || v < lower || v > upper) return false;
    // Written only on success, so a caller's preset value survives a refused text; ApplySettings
    // relies on this to keep the stored number.
    value = v;
    return true;
}

/// The refusal of a typed `text` that is not a number within [lower, upper].
QString rangeRule(const QString& name, double lower, double upper, const QString& text) {
    // The four texts go into one arg() call, which fills all places in a single pass: a typed "%1"
    // is quoted as it stands and not taken for a place to fill.
    return QString("\"%1\" takes a number from %2 to %3; \"%4\" is not one")
        .arg(name, numberText(lower), numberText(upper), text);
}

/// The caption of `field` in its form, without the leading blanks.
QString captionOf(QWidget* field) {
    // Works only for a field that is itself a row of its parent's QFormLayout, since the cast is
    // unchecked and a missing label would be dereferenced. ComboBox4 and SpinEdit3 sit in a nested
    // row layout, so ApplySettings names them in another way.
    auto* form = static_cast<QFormLayout*>(field->parentWidget()->layout());
    return form->labelForField(field)->property("text").toString().trimmed();
}

} // namespace

TSetupForm::TSetupForm(SetupTarget target, QWidget* parent) : QDialog(parent), t_(target) {
    setObjectName("SetupForm");
    // A text box, not a spin box: a spin box drops the keystrokes it cannot use ("1.5" became 15).
    askWidth = [this](const QString& label, int current) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, "Set widths", label, QLineEdit::Normal, QString::number(current), &ok);
        // Cancel gives nullopt, which ends SetWidths; an accepted text, even an empty one, goes on
        // to be judged there.
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    setWindowTitle("Program setup");
    // The widgets must exist before LoadSettings, which uses them without a check. Their signals
    // are connected by then too, so loading already runs the handlers.
    buildPages();
    LoadSettings();
}

void TSetupForm::buildPages() {
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);

    // Made without a parent: addTab() below hands the page to the tab widget, which then owns it.
    // The other two pages do the same.
    auto* inversion = new QWidget;
    inversion->setObjectName("TabSheet1");
    auto* inv = new QFormLayout(inversion);
    ComboBox6 = combo(inversion, "ComboBox6", {"0.005", "0.01", "0.02", "0.05", "0.1", "0.2"}, true);
    inv->addRow(" Smoothing factor", ComboBox6);
    CheckBox2 = new QCheckBox(inversion);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setToolTip("Find the initial smoothing factor automatically");
    inv->addRow("", CheckBox2);
    // The index of the chosen item is what is stored, here and in the other lists that cannot be
    // edited, so new items belong at the end.
    ComboBox10 = combo(inversion, "ComboBox10", {"Smoothness constrained", "Occam", "Marquardt", "Blocks", "Focused"},
                       false);
    inv->addRow("  Inversion", ComboBox10);
    ComboBox12 = combo(inversion, "ComboBox12", {"Own", "Other"}, false);
    inv->addRow(" Construct from", ComboBox12);
    CheckBox11 = new QCheckBox(" Robust weighting scheme", inversion);
    CheckBox11->setObjectName("CheckBox11");
    inv->addRow(CheckBox11);
    GroupBox3 = new QGroupBox("Focusing parameters", inversion);
    GroupBox3->setObjectName("GroupBox3");
    auto* focus = new QFormLayout(GroupBox3);
    Edit3 = new QLineEdit(GroupBox3);
    Edit3->setObjectName("Edit3");
    focus->addRow(" Threshold", Edit3);
    Edit1 = new QLineEdit(GroupBox3);
    Edit1->setObjectName("Edit1");
    focus->addRow(" Sharpness", Edit1);
    inv->addRow(GroupBox3);
    auto* stop = new QGroupBox("Stop criteria", inversion);
    auto* stopRow = new QHBoxLayout(stop);
    CheckBox1 = new QCheckBox("        Iterations", stop);
    CheckBox1->setObjectName("CheckBox1");
    SpinEdit3 = new WholeNumberBox(stop);
    SpinEdit3->setObjectName("SpinEdit3");
    SpinEdit3->setRange(IterationLimitRange.lower, IterationLimitRange.upper);
    stopRow->addWidget(CheckBox1);
    stopRow->addWidget(SpinEdit3);
    inv->addRow(stop);
    PageControl1->addTab(inversion, "Inversion");

    auto* options = new QWidget;
    options->setObjectName("TabSheet2");
    auto* opt = new QFormLayout(options);
    // The two limit lists start empty because their items and captions depend on the current
    // parameter; LoadSettings fills them.
    ComboBox1 = combo(options, "ComboBox1", {}, true);
    ComboBox2 = combo(options, "ComboBox2", {}, true);
    opt->addRow(" Min par", ComboBox1);
    opt->addRow("  Max par", ComboBox2);
    ComboBox4 = combo(options, "ComboBox4", {"1", "0.5", "0.1", "2", "10"}, true);
    auto* ratioRow = new QHBoxLayout;
    ratioRow->addWidget(ComboBox4, 1);
    // The proportions of a cell the ratio favours (x / z), drawn beside it.
    Shape1 = new QFrame(options);
    Shape1->setObjectName("Shape1");
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setStyleSheet("#Shape1 { background: white; border: 1px solid black; }");
    // The slot has a fixed size and no layout of its own, so the geometry ComboBox4Change sets on
    // Shape1 stays as set. Placed directly in the row, the frame would be resized by the layout.
    auto* shapeSlot = new QWidget(options);
    shapeSlot->setFixedSize(ShapeSlot, ShapeSlot);
    Shape1->setParent(shapeSlot);
    ratioRow->addWidget(shapeSlot, 0, Qt::AlignVCenter);
    opt->addRow(" Smoothness ratio", ratioRow);
    connect(ComboBox4, &QComboBox::editTextChanged, this, &TSetupForm::ComboBox4Change);
    CheckBox15 = new QCheckBox(" Cell grouping", options);
    CheckBox15->setObjectName("CheckBox15");
    opt->addRow(CheckBox15);
    // Starts without rows; FillGroupingGrid makes one for each model layer.
    AdvStringGrid1 = new QTableWidget(0, 4, options);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setHorizontalHeaderLabels({"Layer", "X", "Y", "Z"});
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    opt->addRow(AdvStringGrid1);
    PageControl1->addTab(options, "Options");

    auto* solver = new QWidget;
    solver->setObjectName("TabSheet3");
    auto* sol = new QFormLayout(solver);
    ComboBox3 = combo(solver, "ComboBox3", {"Direct", "Iterative"}, false);
    sol->addRow(" Solver type", ComboBox3);
    ComboBox11 = combo(solver, "ComboBox11", {"Total", "Secondary"}, false);
    ComboBox11->setItemData(0, TotalSchemeHint, Qt::ToolTipRole);
    ComboBox11->setItemData(1, SecondarySchemeHint, Qt::ToolTipRole);
    sol->addRow(" Calculation scheme", ComboBox11);
    GroupBox5 = new QGroupBox("Iterative options", solver);
    GroupBox5->setObjectName("GroupBox5");
    auto* it = new QFormLayout(GroupBox5);
    ComboBox7 = combo(GroupBox5, "ComboBox7", {"PCG", "biPCGstab"}, false);
    it->addRow(" Solver", ComboBox7);
    SpinEdit1 = new WholeNumberBox(GroupBox5);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(SolverIterationsRange.lower, SolverIterationsRange.upper);
    it->addRow(" Max iterations", SpinEdit1);
    Edit2 = new QLineEdit(GroupBox5);
    Edit2->setObjectName("Edit2");
    it->addRow(" Accuracy", Edit2);
    sol->addRow(GroupBox5);
    ComboBox8 = combo(solver, "ComboBox8", {"Standard", "Double"}, false);
    sol->addRow(" Extended mesh", ComboBox8);
    SpinEdit2 = new WholeNumberBox(solver);
    SpinEdit2->setObjectName("SpinEdit2");
    SpinEdit2->setRange(SingularityWindowRange.lower, SingularityWindowRange.upper);
    sol->addRow(" Singularity removal window", SpinEdit2);
    PageControl1->addTab(solver, "Solver");

    auto* buttons = new QHBoxLayout;
    abcPicBtn1 = new QPushButton("Apply", this);
    abcPicBtn1->setObjectName("abcPicBtn1");
    abcPicBtn2 = new QPushButton("Cancel", this);
    abcPicBtn2->setObjectName("abcPicBtn2");
    buttons->addStretch();
    buttons->addWidget(abcPicBtn1);
    buttons->addWidget(abcPicBtn2);
    layout->addLayout(buttons);

    // A refused Apply leaves the dialog open with the typed text in place. After a successful one
    // the reload renews shown_, so that the next Apply compares with what is stored now.
    connect(abcPicBtn1, &QPushButton::clicked, this, [this] {
        if (!ApplySettings()) return;
        LoadSettings();
        accept();
    });
    connect(abcPicBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when code sets the box, so a load that changes the tick updates SpinEdit3
    // as well.
    connect(CheckBox1, &QCheckBox::toggled, SpinEdit3, &QWidget::setEnabled);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TSetupForm::ComboBox3Change);
    connect(ComboBox7, &QComboBox::currentIndexChanged, this, &TSetupForm::ComboBox7Change);
    connect(ComboBox10, &QComboBox::currentIndexChanged, this, &TSetupForm::ComboBox10Change);
    connect(ComboBox11, &QComboBox::currentIndexChanged, this, &TSetupForm::ComboBox11Change);
    connect(SpinEdit2, &QSpinBox::valueChanged, this, &TSetupForm::SpinEdit2Change);
    // clicked, unlike toggled, does not fire on setChecked(): LoadSettings can set the tick
    // without CheckBox15Click taking it for a decision of the user.
    connect(CheckBox15, &QCheckBox::clicked, this, &TSetupForm::CheckBox15Click);
}

// Handlers are also called by hand here, because setCurrentIndex() and setEditText() signal
// nothing when the value stays the same, and the dependent widgets would then keep their earlier
// state.
void TSetupForm::LoadSettings() {
    const CalculationSetup& s = t_.setup;
    const int p = t_.model.CurParam == 1 ? 1 : 0;
    shown_.clear();
    ComboBox11->setCurrentIndex(s.SecondaryScheme);
    showText(Edit3, numberText(s.Threshold[static_cast<std::size_t>(p)]));
    showText(Edit1, numberText(s.Sharpness));
    showSpin(SpinEdit3, IterationLimitRange.lower, IterationLimitRange.upper, s.MaxIterations);
    ComboBox12->setCurrentIndex(s.ConstructFrom);
    CheckBox1->setChecked(s.StopAtMaxIterations);

    // The order matters: adding items to an emptied editable box selects the first one and puts
    // its text into the editor. The stored value has to be written after that, or the box would
    // show the first item.
    const auto setItems = [this](QComboBox* box, const QStringList& items, double value) {
        box->clear();
        box->addItems(items);
        showText(box->lineEdit(), numberText(value));
    };
    auto* form = static_cast<QFormLayout*>(ComboBox1->parentWidget()->layout());
    if (p == 1) {
        // Chargeability limits are kept in per cent and shown in the display unit of the views.
        const double f = ipFactor();
        form->labelForField(ComboBox1)->setProperty("text", " Min chargeability");
        form->labelForField(ComboBox2)->setProperty("text", " Max chargeability");
        // With a factor of 10, a stored limit of 5 per cent is shown as 50, and ApplySettings
        // divides by the same factor to get 5 back. The offered items are numbers in the unit
        // shown.
        if (f != 1.0) {
            setItems(ComboBox1, {"0", "10", "20", "50"}, s.MinParam[1] * f);
            setItems(ComboBox2, {"50", "100", "200", "500"}, s.MaxParam[1] * f);
        } else {
            setItems(ComboBox1, {"0", "1", "2", "5"}, s.MinParam[1]);
            setItems(ComboBox2, {"5", "10", "20", "50"}, s.MaxParam[1]);
        }
    } else {
        form->labelForField(ComboBox1)->setProperty("text", " Min resistivity");
        form->labelForField(ComboBox2)->setProperty("text", " Max resistivity");
        setItems(ComboBox1, {"0.01", "0.1", "1", "10"}, s.MinParam[0]);
        setItems(ComboBox2, {"100", "1000", "10000", "100000"}, s.MaxParam[0]);
    }

    showText(ComboBox6->lineEdit(), numberText(s.SmoothingFactor));
    CheckBox2->setChecked(s.AutoSmoothing);
    ComboBox10->setCurrentIndex(s.InversionMethod);
    CheckBox11->setChecked(s.RobustWeighting);
    showText(ComboBox4->lineEdit(), numberText(s.SmoothnessRatio));
    ComboBox4Change();
    // Set by hand, since toggled stays silent when the tick was already as stored.
    SpinEdit3->setEnabled(CheckBox1->isChecked());
    // The box shows the grouping the next job carries, whoever made it (the open of a 2D line, a
    // project), so that Apply without a change keeps it.
    CheckBox15->setChecked(t_.project.ObservedPresent && (t_.cellGrouping || GroupsCells(t_.layerGrouping)));
    // The copy is edited and goes back to the target only in ApplySettings. Groups kept from an
    // earlier switching off belong to the state before this load and are dropped; -1 means that no
    // plane direction is waiting.
    grouping_ = t_.layerGrouping;
    offGrouping_.clear();
    pendingPlaneDir_ = -1;
    // Comes before the fill: with the box unticked it moves the loaded groups to offGrouping_,
    // from where the table shows them greyed out.
    EnableGrouping();
    FillGroupingGrid();
    // The cell boxes are reused from one fill to the next, so text typed before this load is
    // forgotten here and ApplySettings does not judge it against the newly loaded groups.
    for (int row = 0; row < AdvStringGrid1->rowCount(); ++row)
        for (int column = 1; column <= 3; ++column)
            if (QWidget* cell = AdvStringGrid1->cellWidget(row, column)) ForgetTyped(cell);
    // Runs after grouping_ is settled, because it ends in UpdateGrouping, which in a visible
    // dialog passes grouping_ on to onGroupingChanged. That is the case in the reload after Apply,
    // which comes before accept().
    ComboBox10Change();
    ComboBox11Change();

    ComboBox3->setCurrentIndex(s.SolverType);
    {
        // A kind's own iteration count is offered when the user picks the kind, not over the count
        // the job carries.
        const QSignalBlocker block(ComboBox7);
        ComboBox7->setCurrentIndex(s.IterativeSolverKind);
    }
    showSpin(SpinEdit1, SolverIterationsRange.lower, SolverIterationsRange.upper, s.SolverMaxIterations);
    // QString::number() keeps six significant digits: 1.2345678e-8 becomes "1.23457e-08", which
    // does not read back as the same number, so exactText shows the longer text instead.
    showText(Edit2, exactText(QString::number(s.SolverAccuracy), s.SolverAccuracy));
    ComboBox8->setCurrentIndex(t_.mesh.ExtendedMeshSize);
    lastSpinEdit2_ = s.SingularityWindow;
    // Shown as stored: the step over a window of 1 is the user's, a stored 1 stays 1.
    showSpin(SpinEdit2, SingularityWindowRange.lower, SingularityWindowRange.upper, s.SingularityWindow);
    ComboBox3Change();
}

// Number fields are filled through here so that shown_ matches the editor. setText() also clears
// isModified(), which ApplySettings uses to tell typed text from text set by code.
void TSetupForm::showText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    shown_[edit] = text;
}

// Shows `value` even outside the usual range: a stored limit of 1500 iterations widens 1..1000 to
// 1..1500. Left alone it is kept; changed to 1200 it is refused by Apply, which uses the usual
// range.
void TSetupForm::showSpin(QSpinBox* box, int lower, int upper, int value) {
    // setRange() may move the old value and setValue() sets the new one; without the block
    // SpinEdit2Change would turn a stored window of 1 into another value.
    const QSignalBlocker block(box);
    // The range goes first, since setValue() clamps to the range in force.
    box->setRange(std::min(lower, value), std::max(upper, value));
    box->setValue(value);
    ForgetTyped(box);
    shown_[box] = QString::number(value);
}

// Works in two phases. Up to the refusal check only locals change, so a refused Apply leaves the
// target untouched; after it nothing can refuse, so the settings are never stored in part. Keep
// new checks above that point.
bool TSetupForm::ApplySettings() {
    CalculationSetup& s = t_.setup;
    const std::size_t p = t_.model.CurParam == 1 ? 1 : 0;

    // A number the user typed outside its range refuses the Apply with its rule, so that it is not
    // replaced by the old value without a word; a shown value left as it was is kept exactly as
    // stored, also where its text is rounded or the value lies outside the range (from a project).
    QString refusal;
    const auto read = [&](QLineEdit* edit, const QString& name, double lower, double upper, double& value) {
        // An untouched field is not read at all, which leaves `value` at what the caller preset
        // from the target.
        if (edit->text() == shown_.value(edit)) return;
        // Only text the user edited can refuse; picking a list item goes through setText() and
        // leaves isModified() false. The first refusal stands, so the order of the calls below
        // decides which one is shown.
        if (!readNumber(edit->text(), lower, upper, value) && edit->isModified() && refusal.isEmpty())
            refusal = rangeRule(name, lower, upper, edit->text());
    };
    const auto readSpin = [&](QSpinBox* box, const QString& name, SpinRange range, std::int32_t& value) {
        const QString subject = QStringLiteral("\"%1\"").arg(name);
        // A disabled box cannot be mended; what was typed into it before goes with its shown value.
        QString why = box->isEnabled() ? TypedRefusal(box, subject, range.lower, range.upper) : QString();
        // shown_ holds the plain number written by showSpin, hence the comparison with
        // QString::number() and not with the text of the box.
        if (why.isEmpty() && QString::number(box->value()) != shown_.value(box)) {
            if (box->value() < range.lower || box->value() > range.upper)
                why = WholeNumberRule(subject, range.lower, range.upper, box->text());
            else
                value = box->value();
        }
        if (refusal.isEmpty()) refusal = why;
    };
    // The two limits are judged together: a minimum at or above the maximum would pass the engine's
    // job writer and the Cole-Cole fit as if it were a range.
    double lower = s.MinParam[p], upper = s.MaxParam[p];
    const QString minName = captionOf(ComboBox1), maxName = captionOf(ComboBox2);
    if (p == 1) {
        // The job takes chargeability limits from -100 to 100 per cent.
        const double f = ipFactor();
        // The limits are typed in the display unit and stored in per cent: with a factor of 10 the
        // allowed range is -1000 to 1000, and a typed 200 is stored as 20.
        for (auto [box, limit] : {std::pair{ComboBox1, &lower}, std::pair{ComboBox2, &upper}}) {
            // NaN marks "nothing read". An untouched limit then skips the division and stays bit
            // for bit as stored, without a trip through multiplying and dividing by the factor.
            double shown = std::nan("");
            read(box->lineEdit(), captionOf(box), -100 * f, 100 * f, shown);
            if (!std::isnan(shown)) *limit = shown / f;
        }
    } else {
        read(ComboBox1->lineEdit(), minName, 0.0001, 1000000, lower);
        read(ComboBox2->lineEdit(), maxName, 0.0001, 1000000, upper);
    }
    // Judged on the final pair, so it also catches a stored pair nobody touched, and equal limits
    // such as 100 and 100. Written as a negated "less than" so that a NaN limit is refused as
    // well.
    if (refusal.isEmpty() && !(lower < upper)) refusal = QStringLiteral("%1 must be less than %2").arg(minName, maxName);
    double threshold = s.Threshold[p], sharpness = s.Sharpness, smoothing = s.SmoothingFactor;
    double ratio = s.SmoothnessRatio, accuracy = s.SolverAccuracy;
    read(Edit3, "Threshold", 1e-10, 5000, threshold);
    read(Edit1, "Sharpness", 0, 1, sharpness);
    read(ComboBox6->lineEdit(), "Smoothing factor", 0.0001, 500, smoothing);
    // Named by a literal because captionOf finds no label for a box inside a nested row.
    read(ComboBox4->lineEdit(), "Smoothness ratio", 0.1, 10, ratio);
    read(Edit2, "Accuracy", 1e-10, 1e-7, accuracy);
    std::int32_t iterationLimit = s.MaxIterations, solverIterations = s.SolverMaxIterations;
    std::int32_t window = s.SingularityWindow;
    readSpin(SpinEdit3, CheckBox1->text().trimmed(), IterationLimitRange, iterationLimit);
    readSpin(SpinEdit1, captionOf(SpinEdit1), SolverIterationsRange, solverIterations);
    readSpin(SpinEdit2, captionOf(SpinEdit2), SingularityWindowRange, window);
    // Accepted cell values are already in grouping_, put there by GridCellChanged; what is left to
    // ask for is typed text a cell could not take. Column 0 holds the layer number and has no
    // editor. A disabled table is skipped, as its cells cannot be mended.
    if (AdvStringGrid1->isEnabled())
        for (int row = 0; row < AdvStringGrid1->rowCount() && refusal.isEmpty(); ++row)
            for (int column = 1; column <= 3 && refusal.isEmpty(); ++column)
                if (auto* cell = qobject_cast<QSpinBox*>(AdvStringGrid1->cellWidget(row, column)))
                    refusal = TypedRefusal(cell,
                                           QStringLiteral("\"%1\" of layer %2")
                                               .arg(AdvStringGrid1->horizontalHeaderItem(column)->text())
                                               .arg(row + 1),
                                           cell->minimum(), cell->maximum());
    if (!refusal.isEmpty()) {
        if (showMessage) showMessage(refusal);
        return false;
    }
    // Starts anew with each Apply; the comparisons below raise it when the solver type or the
    // extended mesh differs from what was stored.
    solverSettingsChanged_ = false;
    s.MinParam[p] = lower;
    s.MaxParam[p] = upper;
    s.Threshold[p] = threshold;
    s.Sharpness = sharpness;
    s.SmoothingFactor = smoothing;
    s.SmoothnessRatio = ratio;
    s.SolverAccuracy = accuracy;
    s.MaxIterations = iterationLimit;
    s.SolverMaxIterations = solverIterations;
    s.SingularityWindow = window;

    // A stored choice no item stands for (from a project) shows no item and is kept.
    const auto chosen = [](const QComboBox* box, std::int32_t stored) {
        return box->currentIndex() < 0 ? stored : box->currentIndex();
    };
    // ReferenceModel is set only on the switch to "Focused". Applying again with that method
    // already stored leaves a later choice of ReferenceModel alone, and switching away does not
    // reset it.
    if (const int method = chosen(ComboBox10, s.InversionMethod); method != s.InversionMethod) {
        s.InversionMethod = method;
        if (s.InversionMethod == MethodFocused) t_.options.ReferenceModel = 1;
    }
    s.ConstructFrom = chosen(ComboBox12, s.ConstructFrom);
    s.RobustWeighting = CheckBox11->isChecked();
    s.StopAtMaxIterations = CheckBox1->isChecked();
    s.AutoSmoothing = CheckBox2->isChecked();
    t_.cellGrouping = CheckBox15->isChecked();
    // Empty when grouping is off, since EnableGrouping has then moved the groups to offGrouping_.
    t_.layerGrouping = grouping_;
    // Set only when the user turned grouping off on a single 2D line; otherwise it is -1 and the
    // model keeps its direction.
    if (pendingPlaneDir_ >= 0) t_.model.PlaneDir = pendingPlaneDir_;

    const int solverType = chosen(ComboBox3, s.SolverType);
    // Each comparison has to come before its assignment, or the change would go unnoticed.
    if (solverType != s.SolverType) solverSettingsChanged_ = true;
    s.SolverType = solverType;
    const int extended = chosen(ComboBox8, t_.mesh.ExtendedMeshSize);
    if (extended != t_.mesh.ExtendedMeshSize) solverSettingsChanged_ = true;
    t_.mesh.ExtendedMeshSize = extended;
    // The project carries its own copy of this setting, kept equal to the one in the mesh.
    t_.project.ExtendedMeshSize = t_.mesh.ExtendedMeshSize;
    const int scheme = chosen(ComboBox11, s.SecondaryScheme);
    const bool schemeChanged = scheme != s.SecondaryScheme;
    s.SecondaryScheme = scheme;
    s.IterativeSolverKind = chosen(ComboBox7, s.IterativeSolverKind);
    // The flag is only raised here, never cleared, so a request already pending from elsewhere
    // survives an Apply without changes.
    if (schemeChanged || solverSettingsChanged_) t_.survey.EngineNeedsFullInput = 1;
    return true;
}

void TSetupForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The model may have another number of layers than when the settings were loaded, so the table
    // is built again before onShown is told.
    FillGroupingGrid();
    if (onShown) onShown();
}

// Layers lie between neighbouring nodes of the innermost index: 11 nodes make 10 layers. The
// checks for emptiness come first because 0 - 1 would wrap to a huge unsigned count.
std::size_t TSetupForm::modelLayers() const {
    const auto& nodes = t_.model.ModelNodes;
    if (nodes.empty() || nodes[0].empty() || nodes[0][0].empty()) return 0;
    return nodes[0][0].size() - 1;
}

// Brings the table in line with the model and the groups. With grouping on it also restores the
// rule that grouping_ has one entry per layer, by starting from the default when the counts
// differ.
void TSetupForm::FillGroupingGrid() {
    if (!t_.project.ObservedPresent) return;
    const std::size_t layers = modelLayers();
    if (CheckBox15->isChecked() && grouping_.size() != layers) grouping_ = DefaultCellGrouping(layers);
    // Without grouping the table shows what turning it on would start from.
    const apoint3 shown = grouping_.size() == layers ? grouping_ : offGrouping_.size() == layers ? offGrouping_
                                                                                                 : DefaultCellGrouping(layers);
    // Shrinking deletes the editors of the rows cut off; added rows have none yet and get theirs
    // below.
    AdvStringGrid1->setRowCount(static_cast<int>(layers));
    for (int row = 0; row < static_cast<int>(layers); ++row) {
        auto* layer = new QTableWidgetItem(QString::number(row + 1));
        layer->setFlags(Qt::ItemIsEnabled);
        layer->setTextAlignment(Qt::AlignCenter);
        AdvStringGrid1->setItem(row, 0, layer);
        const point3& p = shown[static_cast<std::size_t>(row)];
        // Layer groups are stored from 0 and shown from 1; GridCellChanged takes the 1 off again.
        const int values[] = {p.x, p.y, p.layerGroup + 1};
        for (int column = 1; column <= 3; ++column) {
            auto* spin = qobject_cast<QSpinBox*>(AdvStringGrid1->cellWidget(row, column));
            // An existing editor is reused. This method also runs inside a cell's own
            // valueChanged, by way of GridCellChanged and UpdateGrouping, and replacing the box
            // would delete the sender in the middle of its signal. It also keeps each cell
            // connected just once.
            if (!spin) {
                spin = new WholeNumberBox;
                spin->setObjectName(QString("GroupCell%1_%2").arg(row).arg(column));
                spin->setAlignment(Qt::AlignCenter);
                connect(spin, &QSpinBox::valueChanged, this,
                        [this, row, column](int value) { GridCellChanged(row, column, value); });
                // Only the X and Y cells open the prompt of SetWidths on a context menu request;
                // the Z cell keeps its usual menu.
                if (column < 3) {
                    spin->setContextMenuPolicy(Qt::CustomContextMenu);
                    connect(spin, &QWidget::customContextMenuRequested, this,
                            [this, row, column] { SetWidths(row, column); });
                }
                AdvStringGrid1->setCellWidget(row, column, spin);
            }
            // Without the block, setting a cell would call GridCellChanged, which writes to
            // grouping_ (empty while grouping is off) and comes back here to fill the table again.
            const QSignalBlocker block(spin);
            // A whole line of cells across a 2D survey may be wider than a group the table makes.
            if (column < 3)
                spin->setRange(1, std::max(MaxGroupSize, values[column - 1]));
            else
                spin->setRange(1, std::max(1, static_cast<int>(layers)));
            spin->setValue(values[column - 1]);
        }
    }
}

// Keeps two states apart: with grouping on, grouping_ fits the number of layers; with it off,
// grouping_ is empty.
void TSetupForm::EnableGrouping() {
    const bool on = t_.project.ObservedPresent && CheckBox15->isChecked();
    AdvStringGrid1->setEnabled(on);
    // The table turned off is kept, so that turning it on again gives back the same groups.
    if (!on) {
        // The check for emptiness lets this run twice in a row while off without replacing the
        // kept groups by nothing.
        if (!grouping_.empty()) offGrouping_ = std::move(grouping_);
        grouping_.clear();
    } else if (grouping_.size() != modelLayers()) {
        // Kept groups come back only if they still fit: ten kept entries are not used for a model
        // that now has twelve layers.
        grouping_ = offGrouping_.size() == modelLayers() ? offGrouping_ : DefaultCellGrouping(modelLayers());
    }
}

// Refills the table first, since a change to one layer may show in other cells, then reports the
// groups. A hidden dialog reports nothing, so loading in the constructor stays silent.
void TSetupForm::UpdateGrouping() {
    if (!t_.project.ObservedPresent) return;
    FillGroupingGrid();
    if (isVisible() && onGroupingChanged) onGroupingChanged(grouping_, ComboBox10->currentIndex());
}

void TSetupForm::CheckBox15Click() {
    // Without observed data there is nothing to group, so the tick is taken back at once.
    if (!t_.project.ObservedPresent) {
        CheckBox15->setChecked(false);
        return;
    }
    if (!isVisible()) return;
    const ararofcomplexM& grid = t_.mesh.XYGrid;
    // Turning grouping off on a single 2D line fixes the plane by the line's direction: 0 along
    // the first axis, otherwise 1. It waits for Apply, so Cancel leaves the model as it was.
    if (!CheckBox15->isChecked() && oneLineTwoD && oneLineTwoD() && !grid.empty())
        pendingPlaneDir_ = LineAlongFirstAxis(t_.survey, t_.model, grid) ? 0 : 1;
    // Must come before UpdateGrouping. In the other order, ticking the box would let
    // FillGroupingGrid put default groups into the empty grouping_, and the kept ones would not
    // come back.
    EnableGrouping();
    UpdateGrouping();
}

void TSetupForm::SetWidths(int layer, int column) {
    // Also covers grouping_ being empty while grouping is off, when no layer has an entry to read.
    if (!AdvStringGrid1->isEnabled() || layer < 0 || layer >= static_cast<int>(grouping_.size())) return;
    const point3& p = grouping_[static_cast<std::size_t>(layer)];
    const ValueRule rule{"Cells per group along " + AdvStringGrid1->horizontalHeaderItem(column)->text(),
                         NumbersFrom(1, MaxGroupSize, true)};
    std::optional<int> size;
    // Asks again after each refused answer, until a whole number from 1 to MaxGroupSize is given
    // or the prompt is cancelled; a cancel changes nothing.
    while (!size) {
        const std::optional<QString> answer = askWidth(rule.label(), column == 1 ? p.x : p.y);
        if (!answer) return;
        size = WholeNumberIn(*answer, 1, MaxGroupSize);
        if (!size && showMessage) showMessage(rule.refusal(*answer));
    }
    const auto set = column == 1 ? &SetGroupX : &SetGroupY;
    // The size goes to the chosen layer and all layers after it: from index 2 of five layers, 2, 3
    // and 4 are set. The table is refilled once, after the last.
    for (std::size_t l = static_cast<std::size_t>(layer); l < grouping_.size(); ++l) set(grouping_, static_cast<int>(l), *size);
    UpdateGrouping();
}

// A refused change puts the stored value back into the editor.
void TSetupForm::GridCellChanged(int layer, int column, int value) {
    if (column == 1)
        SetGroupX(grouping_, layer, value);
    else if (column == 2)
        SetGroupY(grouping_, layer, value);
    else
        SetLayerGroup(grouping_, layer, value - 1);
    // The refill blocks signals, so writing the resulting values into the cells does not lead back
    // here.
    UpdateGrouping();
}

double TSetupForm::ipFactor() const {
    // Without a table of unit factors the limits are shown in per cent, as stored.
    const double f = t_.unitFactors ? (*t_.unitFactors)[1] : 1.0;
    // ApplySettings divides by this factor, so zero, negative and non-finite values fall back to
    // 1.
    return std::isfinite(f) && f > 0.0 ? f : 1.0;
}

void TSetupForm::ComboBox4Change() {
    const double x = TextToFloatChecked(ComboBox4->currentText().toStdString(), true, 0.001, 100);
    // While a number is half typed the last drawn shape stays. The limits here are wider than
    // those of Apply, as this only draws.
    if (isNoValue(x)) return;
    // The longer side is always 20 pixels. A ratio of 2 gives 10 by 20, placed at 7, 2 in the
    // slot; 0.5 gives 20 by 10. At 0.01 the height rounds to 0 and is raised to 1, so that the
    // frame stays visible.
    const int width = static_cast<int>(std::lround(x > 1.0 ? 20.0 / x : 20.0));
    const int height = static_cast<int>(std::lround(x > 1.0 ? 20.0 : 20.0 * x));
    Shape1->setGeometry((ShapeSlot - width) / 2, (ShapeSlot - height) / 2, std::max(width, 1), std::max(height, 1));
}

// Item 1 is "Iterative". Disabling the group disables SpinEdit1 inside it too, and ApplySettings
// then no longer refuses text typed there.
void TSetupForm::ComboBox3Change() { GroupBox5->setEnabled(ComboBox3->currentIndex() == 1); }

// Replaces the count by the one offered for the kind, 60 for "biPCGstab" and 100 otherwise, also
// over a number the user typed before.
void TSetupForm::ComboBox7Change() { SpinEdit1->setValue(ComboBox7->currentIndex() == 1 ? 60 : 100); }

void TSetupForm::ComboBox10Change() {
    // In the order of the items of ComboBox10; a new method needs its hint here and a higher bound
    // in the check below.
    static const char* const hints[] = {"(J^J+@F)m = J^d", "(J^J+@F)m = J^d-@Fm", "(J^J+@I)m = J^d",
                                        "(J^J+@I)m = J^d", "(J^J+@FR)m = J^d-@FRm"};
    const int method = ComboBox10->currentIndex();
    GroupBox3->setEnabled(method == MethodFocused || t_.project.RobustInversion);
    // The index is -1 when the stored method has no item; the previous tooltip then stays.
    if (method >= 0 && method < 5) ComboBox10->setToolTip(hints[method]);
    const bool both = t_.model.ParamPresent[0] != 0 && t_.model.ParamPresent[1] != 0;
    ComboBox12->setEnabled(both && (method == MethodBlocks || method == MethodFocused));
    // With only one parameter present the choice falls back to "Own", also over a loaded value,
    // and the next Apply stores that.
    if (!both) ComboBox12->setCurrentIndex(0);
    // The method goes to onGroupingChanged along with the groups, so a new method is reported even
    // if no group changed.
    UpdateGrouping();
}

void TSetupForm::ComboBox11Change() {
    const bool total = ComboBox11->currentIndex() == 0;
    // The removal window can be edited only under the "Total" scheme; under "Secondary" its value
    // is still shown.
    SpinEdit2->setEnabled(total);
    ComboBox11->setToolTip(total ? TotalSchemeHint : SecondarySchemeHint);
}

// A window of 1 is never offered: stepping onto it goes on in the direction of the step.
void TSetupForm::SpinEdit2Change(int value) {
    int v = value;
    // Coming down from 2 the step onto 1 ends at 0; going up from 0 it ends at 3. lastSpinEdit2_
    // holds the value before the step and tells the two apart.
    if (v == 1) v = lastSpinEdit2_ > 0 ? 0 : 3;
    // Matters when a stored value above 7 has widened the range: a step from 9 to 8 lands on 7.
    v = std::min(v, 7);
    lastSpinEdit2_ = v;
    // setValue() enters this handler again with the corrected value, which passes unchanged, so it
    // ends after one round. lastSpinEdit2_ is already up to date by then.
    if (v != value) SpinEdit2->setValue(v);
}

} // namespace qv
