// Guards the "UTM zone" window: its controls at start, the country list (its table's telling rows,
// "Not available" leaving the zone), right clicks on the zone map (clamped to 1..60, the equator
// counting north, other buttons doing nothing), the callers' protocol, and the drawn map.
#include "layout/ui/utm_zone_dialog.h"

#include "tests/layout/layout_ui_test_support.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace qv {
namespace {

class TutmfrmTest : public ::testing::Test {
protected:
    QApplication& app_ = test::layoutApp();
    Tutmfrm window;
};

TEST_F(TutmfrmTest, StartsAtZone30WithTheCountryList) {
    EXPECT_EQ(window.windowTitle(), QString("UTM zone"));
    EXPECT_EQ(window.SpinEdit1->value(), 30);
    EXPECT_EQ(window.SpinEdit1->minimum(), -60);
    EXPECT_EQ(window.SpinEdit1->maximum(), 60);
    EXPECT_EQ(window.ComboBox1->count(), 171);
    EXPECT_EQ(window.ComboBox1->currentText(), QString("Not available"));
    EXPECT_FALSE(window.ComboBox1->isEditable());
    EXPECT_FALSE(window.CheckBox1->isChecked());
    EXPECT_FALSE(window.kilometres());
    EXPECT_EQ(window.Chart1->xAxis->range().lower, 0.5);
    EXPECT_EQ(window.Chart1->xAxis->range().upper, 60.0);
    EXPECT_EQ(window.Chart1->yAxis->range().lower, -90.0);
    EXPECT_EQ(window.Chart1->xAxis->label(), QString("zone"));
    EXPECT_EQ(window.Series1->dataCount(), 2);
}

TEST_F(TutmfrmTest, CountryChoicesSetTheZone) {
    struct Case {
        const char* country;
        int zone;
    };
    for (const Case& c : {Case{"Samoa", -2}, Case{"Canada", 18}, Case{"New Zealand", -60}, Case{"Albania", 34}}) {
        const int index = window.ComboBox1->findText(c.country);
        ASSERT_GT(index, 0) << c.country;
        window.ComboBox1->setCurrentIndex(index);
        emit window.ComboBox1->activated(index);
        EXPECT_EQ(window.SpinEdit1->value(), c.zone) << c.country;
    }
    window.SpinEdit1->setValue(7);
    window.ComboBox1->setCurrentIndex(0);
    emit window.ComboBox1->activated(0);
    EXPECT_EQ(window.SpinEdit1->value(), 7) << "\"Not available\" leaves the zone";
}

TEST_F(TutmfrmTest, RightClicksOnTheMapPickAZone) {
    struct Case {
        Qt::MouseButton button;
        double x, y;
        int zone; // expected afterwards (starting from 30)
    };
    const Case cases[] = {
        {Qt::RightButton, 17.6, 45.0, 18},  {Qt::RightButton, 2.2, -14.0, -2}, {Qt::RightButton, 0.1, 10.0, 1},
        {Qt::RightButton, 61.0, -10.0, -60}, {Qt::RightButton, 33.0, 0.0, 33}, {Qt::LeftButton, 12.0, 40.0, 30},
        {Qt::MiddleButton, 12.0, 40.0, 30},
    };
    for (const Case& c : cases) {
        window.SpinEdit1->setValue(30);
        window.Chart1MouseDown(c.button, c.x, c.y);
        EXPECT_EQ(window.SpinEdit1->value(), c.zone) << c.x << "," << c.y;
    }
    // A real right click on the chart: the pixel of zone 43, 20 degrees north.
    window.resize(700, 500);
    window.show();
    window.Chart1->replot();
    const QPointF at(window.Chart1->xAxis->coordToPixel(43.0), window.Chart1->yAxis->coordToPixel(20.0));
    test::click(window.Chart1, at, Qt::RightButton);
    EXPECT_EQ(window.SpinEdit1->value(), 43);
    window.hide();
}

TEST_F(TutmfrmTest, CallersProtocolTakesWhatTheBoxHoldsAtClose) {
    test::whenModal<Tutmfrm>([](Tutmfrm& w) {
        EXPECT_EQ(w.SpinEdit1->value(), -33);
        w.SpinEdit1->setValue(12);
        w.reject(); // no OK or Cancel distinction
    });
    EXPECT_EQ(window.ConfirmZone(-33), 12);
}

TEST_F(TutmfrmTest, ZoneMapIsDrawn) {
    const QImage map = Tutmfrm::ZoneMapPicture();
    EXPECT_EQ(map.size(), QSize(600, 300));
    // Sea, coastline and the red equator all appear; the equator runs across the middle row.
    const QColor sea(214, 232, 248);
    int coast = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QColor c = map.pixelColor(x, y);
            if (c.green() > c.red() + 20 && c.green() > c.blue()) ++coast;
        }
    EXPECT_GT(coast, 1000);
    EXPECT_EQ(map.pixelColor(300, 150).red(), 200);
    EXPECT_EQ(map.pixelColor(5, 60), sea) << "the North Pacific";
}

} // namespace
} // namespace qv
