// "Picture settings": scales of chart pictures, opened from "Output settings" in the "Import/Export" menu.
#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace qv {

/// What "Picture settings" holds for BMP pictures of the charts.
struct PictureSettings {
    int verticalScale = 20;   ///< metres per centimetre of picture, vertically
    int horizontalScale = 50; ///< metres per centimetre of picture, horizontally
    int resolution = 100;     ///< dots per inch
    int fontSizeIncrease = 0; ///< points added to the chart fonts
    bool automatic = true;    ///< keep picture sizes as the charts have them (scales unused)
};

/// "Picture settings", opened by "Output settings"; "Ok" closes it.
class Tprntset : public QDialog {
    Q_OBJECT
public:
    explicit Tprntset(QWidget* parent = nullptr);

    void setSettings(const PictureSettings& settings);
    PictureSettings settings() const;

    QSpinBox* SpinEdit1 = nullptr; // vertical scale
    QSpinBox* SpinEdit2 = nullptr; // horizontal scale
    QSpinBox* SpinEdit3 = nullptr; // resolution
    QSpinBox* SpinEdit4 = nullptr; // font size
    QCheckBox* CheckBox1 = nullptr; // "Automatic"
};

} // namespace qv
