#pragma once

#include <QMainWindow>

namespace qv {

/// The main window: the composition root that knows every subsystem.
class TripMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TripMainForm(QWidget* parent = nullptr);
};

} // namespace qv
