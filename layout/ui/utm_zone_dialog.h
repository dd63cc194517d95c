// "UTM zone": the survey's UTM zone, asked for before "Load bingmap" and before the mesh's map elevations.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QCPGraph;
class QCPItemPixmap;
class QCustomPlot;
class QMouseEvent;
class QSpinBox;

namespace qv {

/// "UTM zone": the UTM zone of the survey coordinates, confirmed or chosen before a map-service
/// request. The zone is typed, picked from the country list, or picked by a right click on the
/// world map of the zones. There is no OK or Cancel distinction: whatever the zone box holds when
/// the window closes is taken.
class Tutmfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tutmfrm(QWidget* parent = nullptr);

    /// The callers' protocol: the box set to `zone`, the window shown modally, the box read back.
    std::int32_t ConfirmZone(std::int32_t zone);
    /// Coordinates are given in kilometres ("km/m units"; hidden, unchecked).
    bool kilometres() const;

    /// "Find UTM zone by country": item `index` chosen (0 "Not available" changes nothing).
    void ComboBox1Change(int index);
    /// A click on the map at chart values (x on the zone axis, y on the latitude axis); only the
    /// right button picks: zone round(x) in 1..60, negative below the equator.
    void Chart1MouseDown(Qt::MouseButton button, double x, double y);

    /// The world map of the zones (600 x 300 pixels), drawn by code.
    static QImage ZoneMapPicture();

    QSpinBox* SpinEdit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCustomPlot* Chart1 = nullptr;
    QCPGraph* Series1 = nullptr;
    QCPItemPixmap* ChartTool1 = nullptr;

private:
    void FormCreate();
    void chartPress(QMouseEvent* event);
};

} // namespace qv
