#include "export/ui/smooth_raster_model_dialog.h"

#include "export/model_smoothing.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace qv {

Tsmoothfrm::Tsmoothfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tsmoothfrm");
    setWindowTitle("Smooth/raster model");
    auto* layout = new QFormLayout(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({"Rasterization", "Smoothing"});
    ComboBox1->setCurrentIndex(0);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(1, 20);
    SpinEdit1->setValue(5);
    Button1 = new QPushButton("Apply", this);
    Button1->setObjectName("Button1");
    layout->addRow("Operation", ComboBox1);
    layout->addRow("Degree", SpinEdit1);
    layout->addRow(Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // Only a change made while the window is shown computes: opening it changes nothing.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible()) RunOperation();
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] {
        if (isVisible()) RunOperation();
    });
}

void Tsmoothfrm::RunOperation() {
    if (!Target) return;
    const int degree = SpinEdit1->value();
    arararofdoubleM result;
    const bool done = ComboBox1->currentIndex() == 1 ? SmoothModel(SavedModel, degree, LogParam, result)
                                                     : RasterizeModel(SavedModel, degree, LogParam, result);
    if (!done) {
        if (ShowMessage) ShowMessage(QString::fromStdString(LogModelProblem(SavedModel, LogParam)));
        return;
    }
    *Target = std::move(result);
    if (RefreshSlice) RefreshSlice();
}

} // namespace qv
