/*
 * Lets the user place a 2D line in map coordinates while a preview follows each edit. Run ties the
 * dialog to the caller's data for as long as it is open; edits are copied into that data as text,
 * ReadLinePlacement judges them, and the outcome sets the OK button, the reason shown and the
 * preview points. The flag `filling_` marks text set by the code itself, so that it does not set
 * off the conversion. The preview callbacks are optional and are tested before each call.
 */
#include "export/ui/line_to_3d_converter_dialog.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "import/line_geometry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace qv {

namespace {

// The result has to be tested with isNoValue before it is used in arithmetic, as endPointChanged
// does.
double field(const QLineEdit* e) { return TextToFloatChecked(e->text().toStdString(), true, 0.0, 0.0); }

QString digits0(double v) { return QString::fromStdString(FloatToTextDigits(v, 0, 1)); }

} // namespace

Tlineto3d::Tlineto3d(QWidget* parent) : QDialog(parent) {
    setObjectName("Tlineto3d");
    setWindowTitle("2D to 3D converter");
    auto* grid = new QGridLayout(this);
    struct Field {
        QLineEdit** edit;
        const char* label;
        const char* hint;
    };
    // Holds the addresses of the member pointers, so that the loop below can create each widget
    // and store it in its member. The connections further down use those members and must come
    // after it.
    const Field fields[] = {
        {&Edit1, "Line1, m", "Coordinates of line's begining in 2D(distances)"},
        {&Edit2, "Line2, m", "Coordinates of line's end in 2D (distances)"},
        {&Edit3, "X1, m", "X-coordinates of line's begin in 3D"},
        {&Edit4, "Y1, m", "Y-coordinates of line's begin in 3D"},
        {&Edit5, "X2, m", "X-coordinates of line's end in 3D"},
        {&Edit6, "Y2, m", "Y-coordinates of line's end in 3D"},
    };
    for (int n = 0; n < 6; ++n) {
        QLineEdit*& e = *fields[n].edit;
        e = new QLineEdit("0", this);
        e->setObjectName(QString("Edit%1").arg(n + 1));
        e->setToolTip(fields[n].hint);
        // Two fields to a row, each a label and its edit: n = 3 (Y1) goes to row 1, label in
        // column 2 and edit in column 3.
        grid->addWidget(new QLabel(fields[n].label, this), n / 2, (n % 2) * 2);
        grid->addWidget(e, n / 2, (n % 2) * 2 + 1);
    }
    Label7 = new QLabel("L=", this);
    Label7->setObjectName("Label7");
    Label8 = new QLabel("A=", this);
    Label8->setObjectName("Label8");
    Edit7 = new QLineEdit("0", this);
    Edit7->setObjectName("Edit7");
    // Whether Edit7 is enabled also tells who owns its text: while disabled it shows the computed
    // azimuth, once enabled it holds the user's angle and endPointChanged leaves it alone.
    Edit7->setEnabled(false);
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName("CheckBox2");
    Label9 = new QLabel("RoundUP", this);
    Label9->setObjectName("Label9");
    Edit8 = new QLineEdit("*", this);
    Edit8->setObjectName("Edit8");
    Label9->setVisible(false);
    Edit8->setVisible(false);
    CheckBox1 = new QCheckBox("Keep as is", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setVisible(false);
    Reason = new QLabel(this);
    Reason->setObjectName("Reason");
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    grid->addWidget(Label7, 3, 0, 1, 2);
    grid->addWidget(CheckBox2, 4, 0);
    grid->addWidget(Label8, 4, 1);
    grid->addWidget(Edit7, 4, 2);
    grid->addWidget(Label9, 5, 1);
    grid->addWidget(Edit8, 5, 2);
    grid->addWidget(CheckBox1, 6, 0, 1, 2);
    grid->addWidget(Reason, 7, 0, 1, 4);
    grid->addWidget(BitBtn1, 8, 3);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The connections follow the initial texts, so building the dialog converts nothing. The four
    // end point fields go through endPointChanged, since length and azimuth depend on them; it
    // calls Convert itself.
    connect(Edit3, &QLineEdit::textChanged, this, [this] { endPointChanged(false); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { endPointChanged(false); });
    connect(Edit5, &QLineEdit::textChanged, this, [this] { endPointChanged(false); });
    connect(Edit6, &QLineEdit::textChanged, this, [this] { endPointChanged(true); });
    // Text that does not read runs Convert too: OK goes off with the reason at once, not a silent
    // placement by the fields that still read when OK is pressed.
    for (QLineEdit* e : {Edit1, Edit2, Edit7, Edit8})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!filling_) Convert();
        });
    // The widgets are switched before Convert runs, because fieldsToData reads the enabled state
    // of Edit7.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        Edit7->setEnabled(on);
        Label9->setVisible(on);
        Edit8->setVisible(on);
        if (!filling_) Convert();
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] {
        if (!filling_) Convert();
    });
}

void Tlineto3d::endPointChanged(bool fromY2) {
    if (filling_) return;
    const double x1 = field(Edit3), y1 = field(Edit4), x2 = field(Edit5), y2 = field(Edit6);
    for (double v : {x1, y1, x2, y2})
        if (isNoValue(v)) return;
    // The length is the plain distance between the ends: (0, 0) to (30, 40) gives 50.
    QString length = "L= " + digits0(std::hypot(x1 - x2, y1 - y2));
    if (fromY2) length += "m";
    Label7->setText(length);
    if (!Edit7->isEnabled()) {
        // Setting Edit7 would run Convert through its textChanged signal; the flag holds that
        // back, so the one call at the end does the work with all fields up to date.
        filling_ = true;
        Edit7->setText(digits0(AzimuthDeg(x2 - x1, y2 - y1)));
        filling_ = false;
    }
    Convert();
}

// Copies the fields as typed, without checking them, straight into the caller's object. Outside
// Run there is no such object and nothing happens.
void Tlineto3d::fieldsToData() {
    if (!data_) return;
    LinePlacementDialog& d = *data_;
    d.line1 = Edit1->text().toStdString();
    d.line2 = Edit2->text().toStdString();
    d.x1 = Edit3->text().toStdString();
    d.y1 = Edit4->text().toStdString();
    d.x2 = Edit5->text().toStdString();
    d.y2 = Edit6->text().toStdString();
    d.angle = Edit7->text().toStdString();
    d.roundUp = Edit8->text().toStdString();
    d.useAngle = CheckBox2->isChecked();
    d.angleEnabled = Edit7->isEnabled();
    d.keepAsIs = CheckBox1->isChecked();
}

void Tlineto3d::Convert() {
    if (!data_) return;
    // Must come before ReadLinePlacement, which reads the data object and not the widgets.
    fieldsToData();
    LinePlacement placement;
    std::string reason;
    const bool ok = ReadLinePlacement(*data_, placement, reason);
    BitBtn1->setEnabled(ok);
    Reason->setText(ok ? QString() : QString::fromStdString(reason));
    // Cleared before the test, so a failed placement hands the preview an empty list and not the
    // points of the last good one.
    points_.clear();
    // A line the fields cannot place is not shown where it would not go.
    if (ok)
        for (const complex& e : data_->electrodes) points_.push_back(placement.place(e.re, e.im));
    if (PreviewLine) PreviewLine(points_);
}

void Tlineto3d::Run(LinePlacementDialog& data) {
    // The caller keeps ownership; the pointer is valid only until exec returns.
    data_ = &data;
    filling_ = true;
    setWindowTitle(QString::fromStdString(data.caption));
    Edit1->setText(QString::fromStdString(data.line1));
    Edit2->setText(QString::fromStdString(data.line2));
    Edit3->setText(QString::fromStdString(data.x1));
    Edit4->setText(QString::fromStdString(data.y1));
    Edit5->setText(QString::fromStdString(data.x2));
    Edit6->setText(QString::fromStdString(data.y2));
    Edit7->setText(QString::fromStdString(data.angle));
    Edit8->setText(QString::fromStdString(data.roundUp));
    CheckBox1->setVisible(data.keepAsIsVisible);
    CheckBox1->setChecked(data.keepAsIs);
    CheckBox2->setChecked(data.useAngle);
    // Set by hand because `toggled` fires only when the state changes: if CheckBox2 already had
    // the wanted state, its handler would not run and these widgets could keep a wrong state.
    Edit7->setEnabled(data.useAngle);
    Label9->setVisible(data.useAngle);
    Edit8->setVisible(data.useAngle);
    filling_ = false;
    // Called once the flag is off, to derive the length and, unless the angle is typed, the
    // azimuth from the texts just loaded.
    endPointChanged(false);
    exec();
    // With no data bound, a later signal or show finds nothing to convert or write to.
    data_ = nullptr;
}

void Tlineto3d::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // PreviewShow runs first, so that the preview has been told to appear before Convert sends it
    // the line.
    if (PreviewShow) PreviewShow();
    Convert();
}

// OK and closing both end here, while exec is still running and the data is still bound. The
// fields are therefore written back in either case; closing does not restore the values Run was
// given.
void Tlineto3d::done(int r) {
    // OK stays off while the fields cannot place the line; a close by the title bar takes the fields
    // as they are, and the reader then keeps the line's own coordinates with the reason.
    Convert();
    if (PreviewKeep) PreviewKeep();
    fieldsToData();
    QDialog::done(r);
}

} // namespace qv
