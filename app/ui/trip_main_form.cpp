#include "app/ui/trip_main_form.h"

namespace qv {

TripMainForm::TripMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("TripMainForm");
    setWindowTitle("Quarvelin");
    resize(1200, 800);
}

} // namespace qv
