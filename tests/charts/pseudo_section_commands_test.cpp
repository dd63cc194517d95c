// Guards the popup commands of the pseudo-section chart as a user meets them: which items each
// display mode offers, the value-scale refusal, the picture, XYZ, KML and Surfer files written
// under the names a user would give (read back by Qt's PNG reader and by the layouts composed by
// hand), print preview, the setup dialog with its level editor, and the background pictures:
// ".sec" descriptions, the rectangle window, refused and damaged files, the map service, the model
// section's picture and the restore of a project's record.
#include "charts/pseudo_section_export.h"
#include "charts/section_background.h"
#include "core/number_text.h"
#include "charts/text_file.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/dxf_picture.h"
#include "charts/ui/level_editor.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/pseudo_section_commands.h"
#include "charts/ui/picture_file.h"
#include "charts/ui/pseudo_section_image.h"
#include "charts/ui/qt_color.h"
#include "charts/ui/contour_section_setup_dialog.h"
#include "charts/ui/graphics_setup_dialog.h"
#include "charts/ui/color_button.h"
#include "charts/ui/rectangle_dialog.h"
#include "core/project_settings.h"
#include "tests/charts/chart_gui_util.h"
#include "tests/support/event_settle.h"
#include "tests/support/mutation.h"
#include "tests/support/unreadable_files.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <zlib.h>

namespace qv {
namespace {

/// A host whose answers the test sets and whose calls it records.
class FakeHost : public PseudoSectionHost {
public:
    // The fake starts with no plane chosen. ItemsShownPerDisplayMode sets 1 and 2 here: in mode 1
    // the last two menu items stay hidden with plane 1 and appear with plane 2.
    int plane = -1;
    bool kilometres = false;
    // One entry for each aerialMap call, as left, top, right, bottom in the argument order. The
    // first two doubles and the zone are not kept, so a test can check the corners only.
    std::vector<std::array<double, 4>> mapRequests;
    QImage mapPicture;
    // While this is null, modelSectionPicture returns false, so a test that copies the model's
    // picture must set it first.
    QImage modelPicture;
    complex modelCorner1{0, 0}, modelCorner2{0, 0};
    // The one record lent out by address: the commands write into it what a project would keep,
    // and a test reads it afterwards or fills it before a restore.
    bckg record;
    QString folder;
    // Each entry holds the program first and then its arguments, so one comparison covers both.
    // Nothing is really started.
    std::vector<QStringList> started;

    int planeDirection() const override { return plane; }
    // Degrees from metres, easy to follow: latitude = northing / 1e5, longitude = easting / 1e5.
    complex latLonOf(std::int32_t, double northing, double easting) const override {
        // Latitude goes into the first part and longitude into the second, and the zone is
        // ignored: northing 5000000 with easting 300000 gives {50, 3}, the numbers the KML test
        // looks for.
        return {northing / 1e5, easting / 1e5};
    }
    bool confirmUtmZone(std::int32_t&, bool& km) override {
        // The value passed in is overwritten, the zone is left as it came, and true stands for a
        // user who confirmed, so no window has to be answered.
        km = kilometres;
        return true;
    }
    QImage aerialMap(double, double, std::int32_t, double x1, double y1, double x2, double y2, QString*) override {
        mapRequests.push_back({x1, y1, x2, y2});
        return mapPicture;
    }
    bool modelSectionPicture(QImage& picture, complex& c1, complex& c2) override {
        picture = modelPicture;
        c1 = modelCorner1;
        c2 = modelCorner2;
        // The three outputs are assigned even when there is no picture; only the return value
        // tells the caller whether they mean anything.
        return !modelPicture.isNull();
    }
    bckg* sectionBackground() override { return &record; }
    QString projectFolder() const override { return folder; }
    bool startProgram(const QString& program, const QStringList& arguments) override {
        started.push_back(QStringList{program} + arguments);
        return true;
    }
};

// QTRY_VERIFY leaves its function with a bare return when the wait runs out, so it needs a void
// function. The print preview handler returns an int and therefore waits through this helper.
void waitUntil(const std::function<bool()>& done) { QTRY_VERIFY(done()); }

/// The pixels of a non-interlaced 16-bit RGB PNG, row by row, decoded here (inflate, then the
/// five row filters) so that the file is checked by a reader of its own.
std::vector<std::array<int, 3>> decodePng16Rgb(const QByteArray& png) {
    // PNG numbers are stored with the most significant byte first. Each byte passes through quint8
    // before it is widened, since a plain char above 127 may be negative and would spoil the
    // higher bits.
    auto be32 = [&](int at) {
        return (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16) | (quint32(quint8(png[at + 2])) << 8) |
               quint8(png[at + 3]);
    };
    int w = 0, h = 0;
    QByteArray idat;
    // `at` stands on a chunk's length field, starting behind the 8-byte signature. A chunk takes 4
    // bytes of length, 4 of type, n of data and 4 of CRC, hence the step of 12 + n; the CRC is
    // stepped over unchecked.
    for (int at = 8; at + 12 <= png.size();) {
        const int n = static_cast<int>(be32(at));
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR") {
            w = static_cast<int>(be32(at + 8));
            h = static_cast<int>(be32(at + 12));
            // The header's data begins at `at + 8`: width, height, then the sample depth at 16,
            // the colour type at 17 and the interlace method at 20. Any other layout gives an
            // empty result, which the caller sees as a wrong pixel count.
            if (png[at + 16] != 16 || png[at + 17] != 2 || png[at + 20] != 0) return {};
        }
        // The data chunks are pieces of one zlib stream that may be cut at any byte, so they are
        // joined before inflating instead of being inflated one by one.
        if (type == "IDAT") idat += png.mid(at + 8, n);
        at += 12 + n;
    }
    // A pixel has three samples of two bytes, and each row carries one filter byte in front: a
    // 1000 x 1000 picture inflates to 6001 * 1000 = 6001000 bytes.
    const int stride = w * 6;
    std::vector<unsigned char> raw(static_cast<std::size_t>((stride + 1) * h));
    // Goes in as the room available and comes back as the bytes written; uncompress fails if the
    // stream needs more room than the header's dimensions allow.
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.constData()), idat.size()) != Z_OK) return {};
    // The row above the first one counts as zeros, so filters 2, 3 and 4 work on row 0 without a
    // special case.
    std::vector<unsigned char> prev(stride, 0), cur(stride);
    std::vector<std::array<int, 3>> pixels;
    for (int y = 0; y < h; ++y) {
        const unsigned char* r = raw.data() + y * (stride + 1);
        for (int x = 0; x < stride; ++x) {
            // The neighbours are taken from bytes already decoded: left, above and above-left.
            // "Left" is 6 bytes back, the same byte of the previous pixel, and counts as 0 for the
            // first pixel of a row.
            const int a = x >= 6 ? cur[x - 6] : 0, b = prev[x], c = x >= 6 ? prev[x - 6] : 0;
            int p = 0;
            switch (r[0]) {
            case 1: p = a; break;
            case 2: p = b; break;
            case 3: p = (a + b) / 2; break;
            case 4: {
                // The Paeth predictor takes the neighbour nearest to a + b - c, preferring a, then
                // b, on a tie. With a = 10, b = 20, c = 12 the estimate is 18, the distances are
                // 8, 2 and 6, and b is taken.
                const int e = a + b - c, pa = std::abs(e - a), pb = std::abs(e - b), pc = std::abs(e - c);
                p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // The sum wraps at 256, as the filters require: 200 + 100 is stored as 44. The result
            // must be in `cur` before x moves on, because later bytes of the row refer to it.
            cur[x] = static_cast<unsigned char>(r[1 + x] + p);
        }
        // Each sample is put together from its high and low byte, so full intensity reads as 65535
        // and not as 255.
        for (int x = 0; x < w; ++x)
            pixels.push_back({cur[6 * x] << 8 | cur[6 * x + 1], cur[6 * x + 2] << 8 | cur[6 * x + 3], cur[6 * x + 4] << 8 | cur[6 * x + 5]});
        prev = cur;
    }
    return pixels;
}

// A missing file and an empty one both give an empty array, so callers check the size before they
// index into the bytes.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    // The file is closed when this object goes out of scope, so the bytes are on disk before a
    // test hands the name to a reader. A failed open ends only this helper, though the test is
    // still marked as failed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// A picture whose top row is red, bottom row blue and the rest black.
QImage stripedPicture() {
    // The size of 40 x 20 also serves as a mark: tests recognise the picture in the chart by it,
    // and see by it that a refused file did not replace the picture.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int x = 0; x < 40; ++x) {
        image.setPixelColor(x, 0, Qt::red);
        image.setPixelColor(x, 19, Qt::blue);
    }
    return image;
}

// Drives a real, visible chart. The windows that would wait for a user are replaced by function
// hooks on the chart's commands, the host's answers are set in `host`, and the command events and
// messages are collected for comparison. Files go into a temporary folder that disappears with the
// fixture.
class PseudoSectionCommandsTest : public ::testing::Test {
protected:
    std::unique_ptr<TPseudoSection2d> chart;
    FakeHost host;
    QTemporaryDir dir;
    // Indices reported by OnPopupCommand, in order. The list is not cleared within a test, so a
    // comparison with it covers every command the test has run so far.
    std::vector<int> fired;
    QStringList messages;

    void SetUp() override {
        // Comes first, because Qt cannot build a widget before the application object exists.
        test::chartTestApp();
        chart = std::make_unique<TPseudoSection2d>();
        // A set size makes the pixel checks repeatable; the saved pictures are compared with the
        // chart's own size.
        chart->resize(800, 420);
        chart->show();
        // The chart must really be on the screen: the tests send it mouse clicks, and DrawInSurfer
        // refuses to work for a hidden chart.
        ASSERT_TRUE(qv::test::waitForExposed(chart.get()));
        chart->Commands->host = &host;
        // Collects the texts in place of a message window, so a test can count the refusals and
        // compare their wording.
        chart->Commands->showMessage = [this](const QString& text) { messages << text; };
        chart->OnPopupCommand = [this](int i) { fired.push_back(i); };
    }

    PseudoSectionCommands& commands() { return *chart->Commands; }

    /// A 7 x 5 grid of points with values from `low` upwards; mode as given.
    void fill(int mode, double low = 10.0) {
        // The mode is set and applied before the points are added. The grid spans x 0 to 12 and y
        // 1 to 5, and its values run from `low` to `low` + 22, so the default covers 10 to 32.
        chart->data().DisplayMode = mode;
        chart->ApplyDisplayMode();
        PseudoSectionData& d = chart->data();
        // Starts the point set over, so that a second fill in one test replaces the first. The log
        // scale test depends on it: its third fill must not keep the -5 of its second.
        d.PointCount = 1;
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 5; ++j) d.AddPoint(i * 2.0, j + 1.0, low + i * 3 + j, false, "");
        // An ASSERT in a helper leaves only the helper: after a failed rebuild the test continues
        // with a chart that has no new levels, and this first failure is the one to read.
        ASSERT_TRUE(chart->Rebuild(true));
        d.ComputeLevels();
        chart->Redraw();
    }

    // A point 30 pixels right of the plot at half its height. The menu belongs to the margin:
    // PrepareItems refuses the plot's centre.
    QPoint margin() const {
        const QRect plot = chart->axisRect()->rect();
        return QPoint(plot.right() + 30, plot.center().y());
    }
    // Reads the flags of the actions themselves, in menu order, so the result lines up with the
    // Popup constants and the menu need not be open.
    std::vector<bool> visibleItems() {
        std::vector<bool> v;
        for (QAction* a : chart->PopupMenu->actions()) v.push_back(a->isVisible());
        return v;
    }
    // Answers the save dialog: the chosen filter goes back through `index` and the name is
    // returned, an empty one meaning cancel. The values are captured by copy because the hook runs
    // after this helper has returned.
    void saveAs(const QString& name, int filter) {
        commands().saveFileDialog = [=](const QString&, int& index) {
            index = filter;
            return name;
        };
    }
    void openAs(const QString& name) {
        commands().openFileDialog = [=](const QString&) { return name; };
    }
    /// The rectangle window's fields as the user leaves them (null: unchanged).
    void rectangleAnswer(std::function<void(Trectfrm&)> edit) {
        // The form is never shown: the hook edits its fields and returns, as if the user had
        // closed it. EXPECT is used because ASSERT cannot leave a lambda that returns a value.
        commands().execWindow = [edit](QWidget& w) {
            auto* form = qobject_cast<Trectfrm*>(&w);
            EXPECT_NE(form, nullptr);
            if (form && edit) edit(*form);
            return 0;
        };
    }
};

TEST_F(PseudoSectionCommandsTest, ItemsShownPerDisplayMode) {
    // Items:           0  1  2  3  4  5  6  7  8  9 10 11 12 13 14
    const std::vector<bool> mode0 = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0};
    const std::vector<bool> mode1 = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    // Plane 2 is what brings items 13 and 14 in mode 1. It is not enough by itself: the last case
    // has plane 2 in mode 0 and still expects them hidden.
    const std::vector<bool> mode1xy = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::vector<bool> mode2xy = {0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    const std::vector<bool> mode4 = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int mode, plane;
        std::vector<bool> shown;
    };
    // Mode 0 again after mode 4: Setup and X:Y=1:1 are back.
    for (const Case& c : {Case{0, -1, mode0}, Case{1, 1, mode1}, Case{1, 2, mode1xy}, Case{4, 2, mode4},
                          Case{2, 2, mode2xy}, Case{0, 2, mode0}}) {
        // Only the field is set, with no points and no ApplyDisplayMode, so the visibility has to
        // come from PrepareItems alone. All cases share one chart, and so each call must also show
        // again what the case before it hid.
        chart->data().DisplayMode = c.mode;
        host.plane = c.plane;
        ASSERT_TRUE(commands().PrepareItems(margin())) << "mode " << c.mode;
        EXPECT_EQ(visibleItems(), c.shown) << "mode " << c.mode << " plane " << c.plane;
    }
    chart->data().DisplayMode = 0;
    EXPECT_FALSE(commands().PrepareItems(chart->axisRect()->rect().center())) << "inside the plot: no menu";
    // In mode 5 the menu does not open even on the margin, where the other modes offer it.
    chart->data().DisplayMode = 5;
    EXPECT_FALSE(commands().ShowPopupMenu(margin()));
    EXPECT_FALSE(chart->PopupMenu->isVisible());
}

TEST_F(PseudoSectionCommandsTest, RightClickOnTheMarginPopsTheMenuAndAnItemRunsItsCommand) {
    fill(0);
    QTest::mouseClick(chart.get(), Qt::RightButton, Qt::NoModifier, margin());
    // The menu may open only after further events have been handled, so its visibility is waited
    // for.
    QTRY_VERIFY(chart->PopupMenu->isVisible());
    QAction* colorBar = chart->PopupMenu->actions().at(PopupColorBar);
    EXPECT_TRUE(colorBar->isChecked());
    // The menu is closed first and the action then triggered directly. This runs the same command
    // as a click on the item, without depending on where the menu appeared.
    chart->PopupMenu->close();
    colorBar->trigger();
    EXPECT_FALSE(chart->data().ShowColorBar);
    EXPECT_EQ(fired, std::vector<int>{PopupColorBar});
}

TEST_F(PseudoSectionCommandsTest, LogScaleRefusedWithAMinimumOfZero) {
    fill(0, 10.0);
    // The points start at 10, so only this limit can be the reason for the refusal: zero has no
    // logarithm.
    chart->data().UserMin = 0.0;
    // A copy taken before the command, to show that the refusal leaves the levels alone as well as
    // the flag.
    const arofdoubleM levels = chart->data().Levels;
    chart->PopupCommand(PopupLogScale);
    EXPECT_FALSE(chart->data().LogScale);
    EXPECT_EQ(chart->data().Levels, levels) << "no new levels";
    // The check marks are brought up to date when the menu is prepared, so this has to come before
    // the mark is read.
    commands().PrepareItems(margin());
    EXPECT_FALSE(chart->PopupMenu->actions().at(PopupLogScale)->isChecked());
    EXPECT_EQ(fired, std::vector<int>{PopupLogScale}) << "the event fires also when nothing changed";

    fill(0, -5.0);
    // Guards the premise: values from -5 to 17 must really give a range that starts at or below
    // zero, or the next check would prove nothing.
    ASSERT_LE(chart->data().RangeMin, 0.0);
    chart->PopupCommand(PopupLogScale);
    EXPECT_FALSE(chart->data().LogScale) << "an effective minimum below zero";

    fill(0, 10.0);
    // The user's minimum of zero survives the fills, so it is cleared here to let the smallest
    // value, 10, decide.
    chart->data().UserMin = NoValue;
    chart->PopupCommand(PopupLogScale);
    EXPECT_TRUE(chart->data().LogScale);
    for (double level : chart->data().Levels) EXPECT_GT(level, 0.0);
}

TEST_F(PseudoSectionCommandsTest, DisplaySwitches) {
    fill(0);
    chart->PopupCommand(PopupGridPoints);
    EXPECT_FALSE(chart->PointSeries->visible());
    EXPECT_FALSE(chart->data().PointSeriesActive);
    chart->PopupCommand(PopupEqualScale);
    EXPECT_TRUE(chart->EqualScale);
    // Drawn once before the axes are asked, so that coordToPixel answers for the plot as laid out
    // with the equal scale.
    chart->renderToImage();
    const double unitX = chart->xAxis->coordToPixel(1) - chart->xAxis->coordToPixel(0);
    // Taken without its sign, because screen rows count downwards and the direction of the y axis
    // does not matter here.
    const double unitY = std::fabs(chart->yAxis->coordToPixel(1) - chart->yAxis->coordToPixel(0));
    EXPECT_NEAR(unitX, unitY, 0.01 * unitX) << "one unit equally long on both axes";
    chart->PopupCommand(PopupSmoothMode);
    EXPECT_TRUE(chart->data().SmoothMode);
    EXPECT_FALSE(chart->ImageTool->bitmap.isNull());
    chart->PopupCommand(PopupSmoothMode);
    EXPECT_FALSE(chart->data().SmoothMode);
    // An index that belongs to no command fires no event: the list below holds four entries for
    // the five calls.
    chart->PopupCommand(99);
    EXPECT_EQ(fired, (std::vector<int>{PopupGridPoints, PopupEqualScale, PopupSmoothMode, PopupSmoothMode}));
}

TEST_F(PseudoSectionCommandsTest, SavePictureAsPngOrBitmap) {
    fill(0);
    // The name asks for a bitmap and the filter for a PNG; the filter wins and the ending is
    // replaced. The second save below tests the reverse pair.
    saveAs(dir.filePath("c.bmp"), 1);
    chart->PopupCommand(PopupSavePicture);
    EXPECT_FALSE(QFile::exists(dir.filePath("c.bmp")));
    const QByteArray png = fileBytes(dir.filePath("c.png"));
    // The signature takes 8 bytes and the header chunk 25, together 33, so the reads at offsets
    // 12, 24 and 25 stay inside the array.
    ASSERT_GT(png.size(), 33);
    EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.mid(12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>(png[24]), 16) << "16 bits per sample";
    EXPECT_EQ(static_cast<int>(png[25]), 2) << "RGB";
    const QImage read(dir.filePath("c.png"));
    EXPECT_EQ(read.size(), chart->size());

    saveAs(dir.filePath("d.png"), 0);
    chart->PopupCommand(PopupSavePicture);
    EXPECT_EQ(fileBytes(dir.filePath("d.bmp")).left(2), "BM");
    EXPECT_EQ(QImage(dir.filePath("d.bmp")).size(), chart->size());

    saveAs(QString(), 0);
    EXPECT_FALSE(commands().SavePicture()) << "cancelled";
    saveAs(dir.filePath("missing/e.png"), 1);
    EXPECT_FALSE(commands().SavePicture());
    // The total is one: the cancelled dialog stayed silent and only the write into the missing
    // folder was reported.
    EXPECT_EQ(messages.size(), 1) << "a failed write is reported";
}

TEST_F(PseudoSectionCommandsTest, SaveXyzReplacesTheExtension) {
    fill(0);
    saveAs(dir.filePath("a.txt"), 0);
    chart->PopupCommand(PopupSaveXyz);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.txt")));
    std::string text;
    ASSERT_TRUE(readTextFile(dir.filePath("a.dat").toStdString(), text, nullptr));
    const auto lines = splitTextLines(text);
    // One heading and the 7 * 5 = 35 points. It must hold before the lines are indexed.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[0], "X Y  Z");
    // The section's depth axis runs downwards: the first point (0, 1) is written at Y = -1.
    EXPECT_EQ(lines[1].substr(0, 47), " 0.00000000000000E+0000 -1.00000000000000E+0000");
}

// Guards against an overlay mirrored north-south: the picture's north-west corner, as the chart
// shows it on the map, is the north-west corner of the overlay and of its box.
TEST_F(PseudoSectionCommandsTest, KmlOverlayNorthUpWithAPngWhoseBlackIsTransparent) {
    fill(1);
    // Mode 1 with plane 2 is the case in which all fifteen items are offered, so the export can
    // later be reached through the menu.
    host.plane = 2;
    chart->PopupCommand(PopupExportKml);
    // No file name has been prepared yet, so without a background the command must stop before it
    // asks for one. Its event still fires.
    EXPECT_TRUE(fired.size() == 1 && !QFile::exists(dir.filePath("site.kml"))) << "no background: nothing";
    // A plan picture as scanned: red in its top-left (north-west) corner, blue bottom-right, black between.
    QImage plan(40, 20, QImage::Format_RGB32);
    plan.fill(Qt::black);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // Red covers a quarter of the width and of the height. Stretched to 1000 x 1000 that
            // is the first 250 columns and rows, so pixel (50, 50) is red while (950, 50) and (50,
            // 950) stay black. A mirrored or turned picture would fail at least one of the four
            // corner checks.
            if (x < 10 && y < 5) plan.setPixelColor(x, y, Qt::red);
            if (x >= 30 && y >= 15) plan.setPixelColor(x, y, Qt::blue);
        }
    // Corners as the rectangle window gives them: left-top, right-bottom (easting, northing).
    commands().ShowBackgroundPicture(plan, {300000, 5000000}, {400000, 4900000});
    // The range reaches 10000 m beyond the picture on each side, so all of it is visible and both
    // corner probes fall inside the plot.
    chart->xAxis->setRange(290000, 410000);
    chart->yAxis->setRange(4890000, 5010000);
    // Replots at once: a queued replot could leave the former range in the picture grabbed next.
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const QImage shown = chart->grab().toImage();
    const auto shownAt = [&](double easting, double northing) {
        return shown.pixelColor(static_cast<int>(chart->xAxis->coordToPixel(easting)),
                                static_cast<int>(chart->yAxis->coordToPixel(northing)));
    };
    // A premise for the rest: the file is compared with what the chart shows. Easting 305000 and
    // northing 4995000 lie 5000 m inside the corner, which is column 2 and row 1 of the plan.
    ASSERT_EQ(shownAt(305000, 4995000), QColor(Qt::red)) << "the chart shows the picture north-up";
    ASSERT_EQ(shownAt(395000, 4905000), QColor(Qt::blue));

    saveAs(dir.filePath("site.kml"), 0);
    QTest::mouseMove(chart.get(), margin());
    QTest::mouseClick(chart.get(), Qt::RightButton, Qt::NoModifier, margin());
    QTRY_VERIFY(chart->PopupMenu->isVisible());
    QAction* kmlItem = chart->PopupMenu->actions().at(PopupExportKml);
    ASSERT_TRUE(kmlItem->isVisible());
    chart->PopupMenu->close();
    kmlItem->trigger();

    const QByteArray png = fileBytes(dir.filePath("site.png"));
    ASSERT_GT(png.size(), 60);
    EXPECT_EQ(static_cast<int>(png[24]), 16);
    EXPECT_EQ(static_cast<int>(png[25]), 2);
    // The header chunk ends at byte 33; four bytes of length follow and then the type, at 37. The
    // transparency chunk has to come before the image data.
    EXPECT_EQ(png.mid(37, 4), "tRNS");
    // Qt's reader (libpng checks every CRC) takes the file and turns the transparency chunk into
    // alpha; its colours of such files are not to be trusted (Qt 6.4 mixes up the channels of
    // 16-bit RGB with tRNS), so the pixels are read back by the decoder above.
    const QImage read(dir.filePath("site.png"));
    ASSERT_EQ(read.size(), QSize(1000, 1000));
    EXPECT_TRUE(read.hasAlphaChannel());
    EXPECT_EQ(read.pixelColor(500, 500).alpha(), 0) << "black is transparent";
    const std::vector<std::array<int, 3>> pixels = decodePng16Rgb(png);
    // Also catches a refusal by the decoder, which returns no pixels, before the indices below are
    // used.
    ASSERT_EQ(pixels.size(), 1000u * 1000u);
    // A ground overlay's picture is laid north-up: its top-left pixel at the box's north-west.
    EXPECT_EQ(pixels[50 * 1000 + 50], (std::array<int, 3>{65535, 0, 0})) << "north-west";
    EXPECT_EQ(pixels[950 * 1000 + 950], (std::array<int, 3>{0, 0, 65535})) << "south-east";
    EXPECT_EQ(pixels[50 * 1000 + 950], (std::array<int, 3>{0, 0, 0})) << "north-east";
    EXPECT_EQ(pixels[950 * 1000 + 50], (std::array<int, 3>{0, 0, 0})) << "south-west";

    std::string kml;
    ASSERT_TRUE(readTextFile(dir.filePath("site.kml").toStdString(), kml, nullptr));
    // Equal counts of both characters go with lines that end in CR LF throughout.
    EXPECT_EQ(std::count(kml.begin(), kml.end(), '\n'), 21);
    EXPECT_EQ(std::count(kml.begin(), kml.end(), '\r'), 21);
    // The picture is named without its folder, so the two files can be moved together and still
    // belong to each other.
    EXPECT_NE(kml.find("\r\n<href>site.png</href>\r\n"), std::string::npos);
    // The red corner lies at easting 300000, northing 5000000: latitude 50, longitude 3.
    EXPECT_NE(kml.find("<north>50</north>"), std::string::npos);
    EXPECT_NE(kml.find("<south>49</south>"), std::string::npos);
    EXPECT_NE(kml.find("<east>4</east>"), std::string::npos);
    EXPECT_NE(kml.find("<west>3</west>"), std::string::npos);
}

TEST_F(PseudoSectionCommandsTest, PrintPreviewShowsTheChart) {
    fill(0);
    QString title;
    int pages = 0;
    // Runs in place of the window's own modal loop, so it has to show the preview, wait for it and
    // close it by itself.
    commands().execWindow = [&](QWidget& w) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&w);
        EXPECT_NE(preview, nullptr);
        if (!preview) return 0;
        title = preview->windowTitle();
        // Counts the requests to paint, not the printed pages. The preview is the context object,
        // so the connection ends with it and cannot outlive the counter's use.
        QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [&] { ++pages; });
        preview->show();
        // The preview asks for its contents only while events are being handled after it is shown;
        // closing it straight away could leave the count at zero.
        waitUntil([&] { return pages > 0; });
        preview->close();
        return 0;
    };
    chart->PopupCommand(PopupPrintPreview);
    EXPECT_EQ(title, QStringLiteral("Vurn Print Preview"));
    EXPECT_GT(pages, 0);
    EXPECT_EQ(fired, std::vector<int>{PopupPrintPreview});
}

TEST_F(PseudoSectionCommandsTest, DrawInSurferWritesTheFourFilesAndStartsTheRunner) {
    fill(0);
    const QString runner = dir.filePath("Scripter.exe");
    // Stands in for the runner as an executable file at a known path. Its contents do not matter,
    // because FakeHost records the start and runs nothing.
    writeBytes(runner, "#!/bin/sh\n");
    QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = dir.filePath("surfer");
    QDir().mkpath(folder);
    QString asked;
    commands().folderDialog = [&](const QString&, const QString& start) {
        asked = start;
        return folder;
    };
    // The kept folder differs from the one the dialog will return, so the test can tell where the
    // dialog started from what was stored afterwards.
    host.setSurferFolder(dir.path());
    host.setSurferPath(runner);
    chart->PopupCommand(PopupDrawInSurfer);
    EXPECT_EQ(asked, dir.path()) << "the dialog starts in the kept folder";
    EXPECT_EQ(host.surferFolder(), folder);
    for (const char* f : {"tmp.bln", "tmp.lvl", "tmp.dat", "tmp.bas"}) EXPECT_TRUE(QFile::exists(folder + "/" + f)) << f;
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], (QStringList{runner, "-x", folder + "/tmp.bas"})) << "an argument list, no shell line";

    // Without the runner: the message, then the choice; cancelled, the script is not written.
    QFile::remove(folder + "/tmp.bas");
    host.setSurferPath(QString());
    bool chooserShown = false;
    commands().openFileDialog = [&](const QString& filter) {
        // The filter shows which file is being asked for; the empty answer stands for a cancelled
        // choice.
        chooserShown = filter.contains("Scripter.exe");
        return QString();
    };
    EXPECT_FALSE(commands().DrawInSurfer());
    EXPECT_EQ(messages, QStringList{"Surfer not found !"});
    EXPECT_TRUE(chooserShown);
    // The data file was written before the runner was looked for and stays. Only the script,
    // removed above, must not come back.
    EXPECT_TRUE(QFile::exists(folder + "/tmp.dat"));
    EXPECT_FALSE(QFile::exists(folder + "/tmp.bas"));
    EXPECT_EQ(host.started.size(), 1u);

    // A hidden chart writes nothing.
    QFile::remove(folder + "/tmp.dat");
    chart->hide();
    // The runner is valid again, so only the hidden chart can explain the refusal.
    host.setSurferPath(runner);
    EXPECT_FALSE(commands().DrawInSurfer());
    EXPECT_FALSE(QFile::exists(folder + "/tmp.dat"));
}

TEST_F(PseudoSectionCommandsTest, SetupDialogSettingsAndApply) {
    fill(0);
    // After the command this is only compared with null, to see that the window was opened; the
    // form itself may be gone by then.
    TPseudosetupForm* form = nullptr;
    int editorLevels = -1;
    // The hook stays the same while the script is exchanged, so the window can be opened a second
    // time with different user actions.
    std::function<void(TPseudosetupForm&)> script;
    commands().execWindow = [&](QWidget& w) {
        form = qobject_cast<TPseudosetupForm*>(&w);
        EXPECT_NE(form, nullptr);
        if (form && script) script(*form);
        return 0;
    };
    script = [&](TPseudosetupForm& f) {
        EXPECT_EQ(f.NumLevels->value(), chart->data().LevelCount);
        // Changed in the form only, not applied. The editor must still open with 7 rows, so it
        // takes the number from the form and not from the chart.
        f.NumLevels->setValue(7);
        // The form opens the editor through a hook of its own, so the answers are nested: this one
        // runs inside the click on BitBtn1 below, while the outer one is still active.
        f.execWindow = [&](QWidget& w) {
            auto* editor = qobject_cast<Tcontsetfrm*>(&w);
            EXPECT_NE(editor, nullptr);
            editorLevels = editor->grid()->rowCount();
            // The user changes the levels in the editor.
            editor->data.Levels = {12, 14, 16, 18, 20, 22, 24};
            editor->data.LevelsChanged = true;
            return 0;
        };
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        // The edited levels come back as external ones, and the first and last of them, 12 and 24,
        // become the limits shown.
        EXPECT_TRUE(f.PSuseExternal->isChecked());
        EXPECT_EQ(f.MinimumEdit->text(), "12");
        EXPECT_EQ(f.MaximumEdit->text(), "24");
        f.LeftMargin->setValue(60);
        // Apply passes the form's values to the chart at once, so the Cancel that follows has
        // nothing left to undo.
        QTest::mouseClick(f.abcPicBtn3, Qt::LeftButton); // Apply
        QTest::mouseClick(f.abcPicBtn4, Qt::LeftButton); // Cancel
    };
    chart->PopupCommand(PopupSetup);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(editorLevels, 7) << "the editor opens with the new number of levels";
    EXPECT_EQ(chart->data().Levels, (arofdoubleM{12, 14, 16, 18, 20, 22, 24})) << "Cancel after Apply keeps";
    EXPECT_EQ(chart->data().Margins.left, 60);
    EXPECT_EQ(chart->data().UserMin, 12.0);
    EXPECT_TRUE(chart->data().FixedLimits);

    // A limit that is no number keeps the old one.
    script = [&](TPseudosetupForm& f) {
        f.MinimumEdit->setText("abc");
        // Applies with the bad text in place: the number stored before, 12, must survive instead
        // of turning into zero or another default.
        QTest::mouseClick(f.abcPicBtn3, Qt::LeftButton);
    };
    chart->PopupCommand(PopupSetup);
    EXPECT_EQ(chart->data().UserMin, 12.0);
}

TEST_F(PseudoSectionCommandsTest, BackgroundFromASecFileBesideIt) {
    fill(1);
    ASSERT_TRUE(stripedPicture().save(dir.filePath("pic.bmp")));
    // The stored path belongs to another machine and has backslashes. Only its last part is of
    // use: the picture is found by that name beside the description.
    writeBytes(dir.filePath("map.sec"), "C:\\old\\pic.bmp\r\n0 1 12 5\r\n");
    openAs(dir.filePath("map.sec"));
    chart->PopupCommand(PopupLoadBackground);
    ASSERT_NE(chart->BackgroundTool, nullptr);
    EXPECT_TRUE(chart->BackgroundTool->visible());
    EXPECT_EQ(chart->BackgroundTool->bitmap.size(), QSize(40, 20));
    EXPECT_EQ(host.record.filename, dir.filePath("pic.bmp").toStdString()) << "the picture as found is stored";
    EXPECT_EQ(host.record.corner1.re, 0.0);
    EXPECT_EQ(host.record.corner1.im, 1.0);
    EXPECT_EQ(host.record.corner2.re, 12.0);
    EXPECT_EQ(host.record.corner2.im, 5.0);
    EXPECT_EQ(chart->ImageTool->transparency, 50) << "the contours drawn half transparent over it";

    // Two corners need four numbers. The picture named here exists, so the missing number is the
    // only reason to refuse the file.
    writeBytes(dir.filePath("three.sec"), "pic.bmp\n0 0 100\n");
    openAs(dir.filePath("three.sec"));
    // A mark that a successful load would overwrite, since a load stores the path of the picture
    // it found.
    host.record.filename = "kept";
    chart->PopupCommand(PopupLoadBackground);
    EXPECT_EQ(host.record.filename, "kept") << "three numbers load nothing";
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 12.0);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(PseudoSectionCommandsTest, BitmapPlacedThroughTheRectangleWindow) {
    fill(1);
    ASSERT_TRUE(stripedPicture().save(dir.filePath("scan.bmp")));
    // The axis labels now show twice the coordinates. The rectangle window shows and takes
    // labelled values, so the command has to multiply on the way in and divide on the way out:
    // Bottom 2 becomes y 1.
    chartTicker(chart->yAxis).LabelFactor = 2.0;
    openAs(dir.filePath("scan.bmp"));
    QString shownTop;
    rectangleAnswer([&](Trectfrm& f) {
        shownTop = f.Edit2->text();
        EXPECT_FALSE(f.CheckBox2->isVisible());
        f.Edit1->setText("0");
        f.Edit2->setText("20");
        f.Edit3->setText("12");
        f.Edit4->setText("2");
    });
    ASSERT_TRUE(commands().LoadBackgroundFile());
    const QCPRange y = chart->yAxis->range();
    EXPECT_EQ(shownTop.toStdString(), FloatToTextDigits(y.lower * 2.0, 0, 1)) << "Top shows the labelled minimum";
    EXPECT_EQ(chart->BackgroundSeries->point(0).y, 10.0) << "label factor 2: Top 20 is y 10";
    EXPECT_EQ(chart->BackgroundSeries->point(1).y, 1.0);

    // A field that is no number cancels the command: the corners stay.
    rectangleAnswer([](Trectfrm& f) { f.Edit3->setText("right"); });
    // The fields Left, Top and Bottom were readable. One bad field is enough, and none of the
    // others may be taken over.
    EXPECT_FALSE(commands().LoadBackgroundFile());
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 12.0);
    // An unreadable picture changes nothing, and no window opens for it.
    writeBytes(dir.filePath("broken.bmp"), "BM this is no bitmap");
    openAs(dir.filePath("broken.bmp"));
    rectangleAnswer([](Trectfrm&) { ADD_FAILURE() << "no rectangle for an unreadable picture"; });
    EXPECT_FALSE(commands().LoadBackgroundFile());
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 12.0);
    EXPECT_EQ(chart->BackgroundTool->bitmap.size(), QSize(40, 20));
    // EMF pictures are refused with a message.
    writeBytes(dir.filePath("old.emf"), QByteArray(100, '\x01'));
    openAs(dir.filePath("old.emf"));
    // Earlier steps may have left messages, so only the growth by one is checked.
    const qsizetype before = messages.size();
    EXPECT_FALSE(commands().LoadBackgroundFile());
    EXPECT_EQ(messages.size(), before + 1);
    EXPECT_TRUE(messages.back().contains("metafile"));
}

// A background is a file the user chooses: a named pipe would hold the window at its open for as
// long as nobody writes to it, and a folder or a huge file is no picture, drawing or point file.
// Each is refused by its status before any open, with one message naming it, and the background
// shown stays.
TEST_F(PseudoSectionCommandsTest, BackgroundsAreReadOnlyFromRegularFilesWithinTheirBounds) {
    fill(1);
    ASSERT_TRUE(stripedPicture().save(dir.filePath("pic.bmp")));
    openAs(dir.filePath("pic.bmp"));
    // Accepts the rectangle as offered. This sets up the picture that each refused file below must
    // leave in place.
    rectangleAnswer(nullptr);
    ASSERT_TRUE(commands().LoadBackgroundFile());
    rectangleAnswer([](Trectfrm&) { ADD_FAILURE() << "no rectangle for an unreadable file"; });
    // One row for each kind of background file, with its size limit and the start of its message.
    // In each row the oversized file holds twice the limit, such as 512 MB against 256 MB for
    // drawings.
    const struct Reader {
        const char* ending;
        std::uintmax_t bound;
        const char* what;
        const char* largeReason;
    } readers[] = {
        {".bmp", MaxPictureFileBytes, "The picture", "it holds 2050 MB, more than the 1025 MB such a file can hold"},
        {".dxf", MaxDxfFileBytes, "The drawing", "it holds 512 MB, more than the 256 MB such a file can hold"},
        {".dat", TPseudoSection2d::MaxPointFileBytes, "The point file", "it holds 32 MB, more than the 16 MB such a file can hold"},
        {".sec", MaxSecFileBytes, "The file", "it holds 131072 bytes, more than the 65536 bytes such a file can hold"},
    };
    for (const Reader& r : readers) {
        // Skips the dot, so ".bmp" gets the folder "bmp" and the files of one kind stay apart from
        // the next.
        const std::filesystem::path folder = std::filesystem::path(dir.filePath(r.ending + 1).toStdString());
        std::filesystem::create_directory(folder);
        for (const test::UnreadableFile& f : test::makeUnreadableFiles(folder, r.ending, r.bound, r.largeReason)) {
            SCOPED_TRACE(f.path);
            // Emptied for each file, so the comparison below demands exactly one message and not
            // merely that the right one is among them.
            messages.clear();
            openAs(QString::fromStdString(f.path));
            chart->PopupCommand(PopupLoadBackground);
            EXPECT_EQ(messages, QStringList{QString::fromStdString(std::string(r.what) + " " + f.path + " cannot be read: " +
                                                                   f.reason + ".")});
            EXPECT_EQ(chart->BackgroundTool->bitmap.size(), QSize(40, 20)) << "the picture shown stays";
        }
    }
}

TEST_F(PseudoSectionCommandsTest, DxfSquareLandsOnItsRectangle) {
    fill(1);
    // A closed square from (2, 1) to (10, 5) in LINE entities, written by hand.
    QByteArray dxf = "0\nSECTION\n2\nENTITIES\n";
    const double pts[5][2] = {{2, 1}, {10, 1}, {10, 5}, {2, 5}, {2, 1}};
    // Five points give four lines, each starting where the last one ended; the fifth point repeats
    // the first and closes the square.
    for (int i = 0; i < 4; ++i)
        dxf += "0\nLINE\n8\n0\n10\n" + QByteArray::number(pts[i][0]) + "\n20\n" + QByteArray::number(pts[i][1]) +
               "\n30\n0\n11\n" + QByteArray::number(pts[i + 1][0]) + "\n21\n" + QByteArray::number(pts[i + 1][1]) +
               "\n31\n0\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    writeBytes(dir.filePath("square.dxf"), dxf);
    DxfPicture drawing;
    QString error;
    ASSERT_TRUE(ReadDxfPicture(dir.filePath("square.dxf"), drawing, &error)) << error.toStdString();
    EXPECT_EQ(drawing.left, 2.0);
    EXPECT_EQ(drawing.right, 10.0);
    // The top is the larger y, as in the drawing's own coordinates, while the rows of the rendered
    // picture count downwards from it.
    EXPECT_EQ(drawing.top, 5.0);
    EXPECT_EQ(drawing.bottom, 1.0);

    openAs(dir.filePath("square.dxf"));
    QStringList fields;
    // Only reads the fields, in the order left, top, right, bottom. Unchanged, they place the
    // drawing on its own extents.
    rectangleAnswer([&](Trectfrm& f) { fields = {f.Edit1->text(), f.Edit2->text(), f.Edit3->text(), f.Edit4->text()}; });
    ASSERT_TRUE(commands().LoadBackgroundFile());
    EXPECT_EQ(fields, (QStringList{"2", "5", "10", "1"}));
    EXPECT_EQ(chart->BackgroundSeries->point(0).x, 2.0);
    EXPECT_EQ(chart->BackgroundSeries->point(0).y, 5.0);
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 10.0);
    EXPECT_EQ(chart->BackgroundSeries->point(1).y, 1.0);
    // The square's edges are drawn on the picture's borders, its inside left clear.
    const QImage& picture = chart->BackgroundTool->bitmap;
    // The middle of the first row lies on the top edge, and the middle of the first column on the
    // left one. The picture's centre has no line and must let the background through.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, 0)), 0);
    EXPECT_GT(qAlpha(picture.pixel(0, picture.height() / 2)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0);
}

// Guards against a damaged point count reaching dxflib, which sizes its arrays by it before
// reading a point (a 600-byte drawing took gigabytes and minutes): a count above what the file
// can hold refuses the drawing, however its code and the entity's start are spelled, as long as
// dxflib reads them as the code that sizes.
TEST_F(PseudoSectionCommandsTest, DxfCountsBeyondTheFileAreRefused) {
    // Each case is a drawing that differs only in how the entity's start and its counts are
    // spelled; `readable` is the expected answer. The number 4294967386 is 2^32 + 90, which
    // becomes 90 when cut to 32 bits.
    const struct Case {
        const char* start; // the code line before the entity's name
        const char* entity;
        QByteArray count;
        bool readable;
    } cases[] = {
        {"0", "LWPOLYLINE", "90\n3", true},
        {"0", "LWPOLYLINE", "90\n2000000", false},
        {"0", "LWPOLYLINE", "90\n  -4", false},
        {"0", "LWPOLYLINE", "090\n200000000", false},
        {"0", "LWPOLYLINE", "+90\n2000000", false},
        {"0", "LWPOLYLINE", " 90 \n2000000", false},
        {"0", "LWPOLYLINE", "4294967386\n2000000", false}, // 90 once cut to an int
        {"00", "LWPOLYLINE", "90\n2000000", false},
        {"+0", "LWPOLYLINE", "90\n2000000", false},
        {"9", "LWPOLYLINE", "90\n2000000", false},
        {"", "LWPOLYLINE", "90\n2000000", false},
        {"0", "LWPOLYLINE\r", "90\n2000000", false},
        {"0", "LWPOLYLINE ", "90\n2000000", true}, // no entity dxflib knows
        {"0", "SPLINE", "71\n1\n72\n4\n73\n2\n74\n0", true},
        {"0", "SPLINE", "71\n1\n72\n4\n73\n2000000\n74\n0", false},
        {"0", "SPLINE", "71\n1\n72\n+3000000\n73\n2\n74\n0", false},
        {"0", "SPLINE", "71\n1\n072\n4\n73\n2\n074\n3000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + ("|" + QByteArray(c.entity) + "|" + c.count).toStdString());
        // A plain line comes first in every drawing, so an accepted case has something to show
        // even when the entity after it is ignored, and a refusal must come from the count.
        QByteArray dxf = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n3\n";
        dxf += QByteArray(c.start) + "\n" + c.entity + "\n8\n0\n" + c.count + "\n";
        // The data that follows fits the honest counts: four knots and two control points for the
        // spline, three vertices for the polyline. A larger count therefore promises more than the
        // file holds.
        if (QByteArray(c.entity) == "SPLINE")
            dxf += "40\n0\n40\n0\n40\n1\n40\n1\n10\n0\n20\n0\n30\n0\n10\n4\n20\n3\n30\n0\n";
        else
            dxf += "70\n0\n10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n3\n";
        dxf += "0\nENDSEC\n0\nEOF\n";
        writeBytes(dir.filePath("count.dxf"), dxf);
        DxfPicture drawing;
        QString error;
        EXPECT_EQ(ReadDxfPicture(dir.filePath("count.dxf"), drawing, &error), c.readable) << error.toStdString();
        if (!c.readable) {
            // Trimmed because one case ends the name with a carriage return, which the message
            // does not repeat.
            EXPECT_TRUE(error.contains(QString(c.entity).trimmed() + " counts")) << error.toStdString();
        }
    }
    // The smallest such drawing, as a fuzzer wrote it.
    const QByteArray tiny = "00\nLWPOLYLINE\n090\n200000000\n10\n0\n20\n0\n10\n1\n20\n1\n0\nEOF\n";
    writeBytes(dir.filePath("tiny.dxf"), tiny);
    DxfPicture drawing;
    QString error;
    EXPECT_FALSE(ReadDxfPicture(dir.filePath("tiny.dxf"), drawing, &error));
    EXPECT_TRUE(error.contains("LWPOLYLINE counts 200000000 points")) << error.toStdString();
}

// dxflib reads a line into a buffer of 1024 bytes and, on a longer one, reads the same empty group
// for ever: such a line refuses the drawing, one a byte shorter does not.
TEST_F(PseudoSectionCommandsTest, DxfLinesLongerThanDxflibReadsAreRefused) {
    for (const int length : {1023, 1024}) {
        SCOPED_TRACE(length);
        // Code 999 introduces a comment, whose text is the sixth line of the file. 1023 characters
        // and the closing zero just fill the buffer; 1024 do not fit.
        const QByteArray dxf = "0\nSECTION\n2\nENTITIES\n999\n" + QByteArray(length, 'a') +
                               "\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n3\n0\nENDSEC\n0\nEOF\n";
        writeBytes(dir.filePath("long.dxf"), dxf);
        DxfPicture drawing;
        QString error;
        EXPECT_EQ(ReadDxfPicture(dir.filePath("long.dxf"), drawing, &error), length == 1023) << error.toStdString();
        if (length > 1023) {
            EXPECT_TRUE(error.contains("line 6 is longer than 1023 characters")) << error.toStdString();
        }
    }
}

TEST_F(PseudoSectionCommandsTest, MapServiceIsAskedInMetres) {
    fill(1);
    chart->xAxis->setRange(500, 501);
    chart->yAxis->setRange(5999, 6000);
    host.kilometres = true;
    host.mapPicture = stripedPicture();
    chart->data().DisplayMode = 1;
    chart->Redraw();
    // Set again after Redraw, so that the request is checked against this range whatever the
    // redraw did to it.
    chart->xAxis->setRange(500, 501);
    chart->yAxis->setRange(5999, 6000);
    chart->PopupCommand(PopupLoadBingmap);
    ASSERT_EQ(host.mapRequests.size(), 1u);
    const auto& r = host.mapRequests[0];
    // The plot's left, top, right and bottom edges in kilometres, asked for in metres (to the
    // pixel: the edges are pixel positions, the far ones one pixel short of the rectangle size).
    const double mx = 1.01 * 1000.0 / chart->axisRect()->width(), my = 1.01 * 1000.0 / chart->axisRect()->height();
    EXPECT_NEAR(r[0], 500000.0, mx);
    EXPECT_NEAR(r[1], 6000000.0, my);
    EXPECT_NEAR(r[2], 501000.0, mx);
    EXPECT_NEAR(r[3], 5999000.0, my);
    EXPECT_EQ(chart->BackgroundTool->bitmap.size(), QSize(40, 20));
    EXPECT_TRUE(host.record.filename.empty()) << "the project's record is not changed";
}

TEST_F(PseudoSectionCommandsTest, RemoveCopyAndRestore) {
    fill(1);
    host.modelPicture = stripedPicture();
    host.modelCorner1 = {1, 2};
    host.modelCorner2 = {9, 4};
    chart->PopupCommand(PopupCopyModelBackground);
    ASSERT_NE(chart->BackgroundTool, nullptr);
    EXPECT_EQ(chart->BackgroundTool->bitmap.size(), QSize(40, 20));
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 9.0);

    // The model's picture is shown by now; this name is a mark by which the removal is seen to
    // empty the project's record too.
    host.record.filename = "x.bmp";
    chart->PopupCommand(PopupRemoveBackground);
    EXPECT_FALSE(chart->BackgroundTool->visible());
    EXPECT_TRUE(host.record.filename.empty());
    EXPECT_EQ(chart->ImageTool->transparency, 0);

    // A record whose picture moved: found beside the project.
    ASSERT_TRUE(stripedPicture().save(dir.filePath("plan.bmp")));
    // The folder does not exist, but the last part of the path names the picture just saved, and
    // the host's folder set below is where it must be found.
    host.record.filename = "/gone/elsewhere/plan.bmp";
    host.record.corner1 = {0, 1};
    host.record.corner2 = {12, 5};
    host.folder = dir.path();
    EXPECT_TRUE(commands().LoadBackground());
    EXPECT_TRUE(chart->BackgroundTool->visible());
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 12.0);
    // Found nowhere: switched off.
    host.folder = dir.filePath("empty");
    EXPECT_FALSE(commands().LoadBackground());
    EXPECT_FALSE(chart->BackgroundTool->visible());
    EXPECT_EQ(chart->ImageTool->transparency, 0);
    // Applying the mode again is what could bring a kept picture back, so the bitmap is checked
    // after it and not only the visibility.
    chart->ApplyDisplayMode();
    EXPECT_TRUE(chart->BackgroundTool->bitmap.isNull()) << "the earlier project's picture does not come back";
}

TEST_F(PseudoSectionCommandsTest, PointFileShownAsBackground) {
    fill(1);
    QByteArray text;
    // Writes 6 * 4 = 24 points, one to a line as x, y and value, spread over the same range as the
    // points of the chart.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) text += QByteArray::number(i * 2) + " " + QByteArray::number(j + 1) + " " + QByteArray::number(i + j) + "\n";
    writeBytes(dir.filePath("grey.dat"), text);
    openAs(dir.filePath("grey.dat"));
    chart->PopupCommand(PopupLoadBackground);
    ASSERT_NE(chart->BackgroundTool, nullptr);
    EXPECT_FALSE(chart->BackgroundImage.empty());
    EXPECT_TRUE(host.record.filename.empty()) << "a point set is not the project's picture";
}

/// Four curves of two points each, with filled pointers, in the first curve set of the chart, in
/// its graphs mode, with the axes around them.
void addFourCurves(TPseudoSection2d& chart) {
    // The curves lie flat at y 0, 1, 2 and 3, so their first pointers stand apart. The axes reach
    // one unit beyond them on every side, which keeps the pointers away from the plot's edge.
    chart.data().DisplayMode = 4;
    chart.ApplyDisplayMode();
    for (int i = 0; i < 4; ++i) {
        auto* curve = new ChartPointSeries(chart.xAxis, chart.yAxis);
        curve->addPoint(0, i);
        curve->addPoint(1, i);
        curve->filled = true; // as the data views make them
        curve->pointerSize = 3;
        chart.CurveSets[0].push_back(curve);
    }
    chart.xAxis->setRange(-1, 2);
    chart.yAxis->setRange(-1, 4);
}

/// The colour drawn at `offset` pixels from the centre of a curve's first pointer.
QColor pointerPixel(const QImage& image, const ChartPointSeries& curve, QPoint offset = {}) {
    // Rounded to the nearest pixel instead of cut off, so the probe stays on the centre of a small
    // pointer.
    const QPointF c = curve.coordsToPixels(curve.point(0).x, curve.point(0).y);
    return image.pixelColor(QPoint(static_cast<int>(std::lround(c.x())), static_cast<int>(std::lround(c.y()))) + offset);
}

/// The darkest grey of the four pixels `r` away from the pointer's centre, up, down, left, right.
int darkestAround(const QImage& image, const ChartPointSeries& curve, int r) {
    // Starts from white. A thin, smoothed frame may miss some of the four pixels, so one dark hit
    // is enough.
    int darkest = 255;
    for (QPoint d : {QPoint(r, 0), QPoint(-r, 0), QPoint(0, r), QPoint(0, -r)})
        darkest = std::min(darkest, qGray(pointerPixel(image, curve, d).rgb()));
    return darkest;
}

/// The window the chart opened, when it is "Graphics setup", on the screen as the user sees it.
TsetMG* shownGraphicsSetup(QWidget& w) {
    auto* dialog = qobject_cast<TsetMG*>(&w);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    // The tests click on the dialog's buttons, so it has to be exposed first. Another kind of
    // window is reported and gives null, on which the caller returns.
    dialog->show();
    EXPECT_TRUE(test::waitForExposed(dialog));
    return dialog;
}

TEST_F(PseudoSectionCommandsTest, GraphicsSetupRecoloursACurveSetLive) {
    addFourCurves(*chart);
    std::vector<QColor> seen;
    auto colours = [&] {
        std::vector<QColor> c;
        for (ChartPointSeries* s : chart->CurveSets[0]) c.push_back(s->pen().color());
        return c;
    };
    commands().execWindow = [&](QWidget& w) {
        auto* dialog = qobject_cast<TsetMG*>(&w);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return 0;
        EXPECT_EQ(dialog->windowTitle(), "Graphics setup");
        dialog->ModeList->setCurrentIndex(1); // Constant: every curve in the constant colour
        // Taken while the dialog is still open, to show that the curves change with the choice and
        // not when the dialog closes.
        seen = colours();
        EXPECT_FALSE(dialog->PaletteButtons[1]->isVisible());
        // Replaces the colour window with a fixed answer; the colour it is offered is ignored.
        dialog->ConstantButton->AskColor = [](TColor) { return std::optional<TColor>(rgbColor(0, 0, 255)); };
        dialog->ConstantButton->chooseOther(); // the user picks blue
        EXPECT_EQ(colours()[3], QColor(Qt::blue)) << "the chart follows at once";
        dialog->DefaultButton->click();
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
        return 0;
    };
    // Shift + right click on a curve of the set.
    chart->ClickSeries(chart->CurveSets[0][2], 0, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(seen, std::vector<QColor>(4, QColor(Qt::black)));
    // "Default": interpolated red, lime, green, blue again.
    EXPECT_EQ(colours(), (std::vector<QColor>{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 128, 0), QColor(0, 0, 255)}));
    // Mode 0 is the interpolated one that "Default" returns to, so the stored setting agrees with
    // the colours drawn.
    EXPECT_EQ(commands().CurveColors[0].Mode, 0);
}

TEST_F(PseudoSectionCommandsTest, CurvePointersAreFilledWithTheSetsPointerColourInsideTheirFrame) {
    addFourCurves(*chart);
    commands().execWindow = [&](QWidget& w) {
        TsetMG* dialog = shownGraphicsSetup(w);
        if (!dialog) return 0;
        // Constant: lines and frames in the constant black, pointers filled in the common white.
        dialog->ModeList->setCurrentIndex(1);
        QTest::mouseMove(dialog->CloseButton);
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
        return 0;
    };
    chart->ClickSeries(chart->CurveSets[0][1], 0, Qt::RightButton, Qt::ShiftModifier);
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "curve_pointers_white.png");
    for (ChartPointSeries* curve : chart->CurveSets[0]) {
        // The centre shows the fill and the pixels at the pointer's radius show the frame.
        // Checking both tells a filled pointer with a frame from one painted in a single colour.
        EXPECT_EQ(pointerPixel(image, *curve), QColor(Qt::white)) << "filled white, not in the line colour";
        EXPECT_LT(darkestAround(image, *curve, curve->pointerSize), 100) << "in a dark frame";
    }
}

TEST_F(PseudoSectionCommandsTest, OptionsEditTheFirstCurveAndEveryCurveOfTheSetTakesItsLook) {
    addFourCurves(*chart);
    const int sizeBefore = chart->CurveSets[0][0]->pointerSize;
    const TColor yellow = rgbColor(255, 255, 0);
    bool edited = false;
    QImage afterOptions, afterDefault;
    commands().execWindow = [&](QWidget& w) {
        TsetMG* dialog = shownGraphicsSetup(w);
        if (!dialog) return 0;
        EXPECT_EQ(dialog->OptionsButton->toolTip(), "Addition graphic settings");
        QTest::mouseMove(dialog->OptionsButton);
        // The click on the options button does not return while the options window is open. The
        // answer is therefore queued beforehand and runs from that window's own event loop, where
        // it finds it as the active modal window.
        QTimer::singleShot(0, [&] {
            auto* options = qobject_cast<SeriesOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            edited = true;
            options->PointerShape->setCurrentText("Rectangle");
            options->PointerSize->setValue(10);
            options->FillButton->AskColor = [&](TColor) { return std::optional<TColor>(yellow); };
            options->FillButton->chooseOther();
            QTest::mouseMove(options->OkButton);
            QTest::mouseClick(options->OkButton, Qt::LeftButton);
        });
        QTest::mouseClick(dialog->OptionsButton, Qt::LeftButton);
        EXPECT_EQ(dialog->PointerButton->color(), yellow) << "the pointer colour list shows the new fill";
        EXPECT_EQ(commands().CurveColors[0].FillColor, yellow);
        // The pictures are taken at the two moments that matter and examined after the dialogs
        // have closed.
        afterOptions = chart->renderToImage();
        QTest::mouseMove(dialog->DefaultButton);
        QTest::mouseClick(dialog->DefaultButton, Qt::LeftButton);
        afterDefault = chart->renderToImage();
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
        return 0;
    };
    chart->ClickSeries(chart->CurveSets[0][3], 0, Qt::RightButton, Qt::ShiftModifier);
    // If the queued answer never found its window, the pictures below would show unchanged curves,
    // so the test stops here with the real reason.
    ASSERT_TRUE(edited);
    test::saveForInspection(afterOptions, "curve_options_squares.png");
    for (ChartPointSeries* curve : chart->CurveSets[0]) {
        // A square of half-width 10 covers (8, 8), which a circle of radius 10 does not reach.
        EXPECT_EQ(pointerPixel(afterOptions, *curve), QColor(Qt::yellow)) << "every curve, not only the first";
        EXPECT_EQ(pointerPixel(afterOptions, *curve, {8, 8}), QColor(Qt::yellow)) << "square pointers of size 10";
        EXPECT_EQ(pointerPixel(afterDefault, *curve), QColor(Qt::white)) << "\"Default\" restores the fill";
        EXPECT_NE(pointerPixel(afterDefault, *curve, {8, 8}), QColor(Qt::yellow)) << "and the former small circles";
        EXPECT_EQ(curve->pointer, ChartPointSeries::Pointer::Circle);
        EXPECT_EQ(curve->pointerSize, sizeBefore);
    }
}

TEST_F(PseudoSectionCommandsTest, PointSetPictureDropsNearDuplicatesButKeepsTheBounds) {
    fill(1);
    ar3d points;
    auto add = [&](double x, double y, double v) {
        dVertex3d p;
        p.X = p.OrigX = x;
        p.Y = p.OrigY = y;
        p.Value = v;
        points.push_back(p);
    };
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 3; ++j) add(i, j, i + j);
    add(4.0005, 2, 9); // 0.0005 from (4, 2): dropped, yet the picture reaches it
    int prepared = 0;
    ASSERT_TRUE(ShowPseudoSectionImage(*chart, points, [&](PseudoSectionData& shared) {
        ++prepared;
        // 5 * 4 = 20 grid points are kept; the twenty-first was dropped before the callback saw
        // the data.
        EXPECT_EQ(shared.pointTotal(), 20) << "the prepare step sees the kept points";
    }));
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(chart->BackgroundImage.empty());
    EXPECT_EQ(chart->BackgroundSeries->point(0).x, 0.0);
    // The bounds come from all the points, including the dropped one, so the picture's right edge
    // is 4.0005 and not 4.
    EXPECT_EQ(chart->BackgroundSeries->point(1).x, 4.0005);
    EXPECT_EQ(chart->BackgroundSeries->point(1).y, 3.0);
}

/// The readers of background files meet seeded damage of valid files: no crash, and either a
/// refusal or a result within bounds.
TEST_F(PseudoSectionCommandsTest, DamagedBackgroundFilesAreRefusedOrReadSafely) {
    // Holds a line, a polyline with a count, a circle and an arc, so the damage can strike the
    // counts as well as coordinates, radii and angles.
    QByteArray dxf = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n2\n20\n1\n30\n0\n11\n10\n21\n5\n31\n0\n"
                     "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n1\n10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n3\n"
                     "0\nCIRCLE\n8\n0\n10\n5\n20\n5\n30\n0\n40\n2\n0\nARC\n8\n0\n10\n1\n20\n1\n30\n0\n40\n1\n50\n0\n51\n90\n"
                     "0\nENDSEC\n0\nEOF\n";
    const QByteArray secText = "pic.bmp\r\n0 1 12 5\r\n";
    const QByteArray points = "0 0 1\n1 0 2\n0 1 3\n1 1 4\n2 2 5\n3 1 6\n2 0 7\n";
    // The description names this picture, so a copy whose name survived the damage can still be
    // read successfully.
    ASSERT_TRUE(stripedPicture().save(dir.filePath("pic.bmp")));
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        // Seeded with the loop's number, so a failure can be repeated from the seed in its
        // message.
        test::Mutator m(seed);
        auto damaged = [&](const QByteArray& b) {
            const std::vector<std::uint8_t> bytes(b.begin(), b.end());
            const std::vector<std::uint8_t> out = m.damage(bytes, false);
            return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
        };
        writeBytes(dir.filePath("m.dxf"), damaged(dxf));
        DxfPicture drawing;
        QString error;
        if (ReadDxfPicture(dir.filePath("m.dxf"), drawing, &error)) {
            EXPECT_TRUE(std::isfinite(drawing.left) && std::isfinite(drawing.top)) << "seed " << seed;
            EXPECT_LE(drawing.left, drawing.right) << "seed " << seed;
            // A drawing that was accepted must also be drawable, so a small rendering is part of
            // the check.
            EXPECT_FALSE(RenderDxfPicture(drawing, 64).isNull()) << "seed " << seed;
        } else {
            EXPECT_FALSE(error.isEmpty()) << "seed " << seed;
        }
        writeBytes(dir.filePath("m.sec"), damaged(secText));
        SecFile sec;
        std::string why;
        // A refusal is a valid outcome and needs no check. An accepted description must name a
        // picture that exists and have usable corners.
        if (ReadSecFile(dir.filePath("m.sec").toStdString(), sec, &why)) {
            EXPECT_TRUE(QFile::exists(QString::fromStdString(sec.picture))) << "seed " << seed;
            EXPECT_TRUE(std::isfinite(sec.corner1.re) && std::isfinite(sec.corner2.im)) << "seed " << seed;
        }
        writeBytes(dir.filePath("m.dat"), damaged(points));
        ar3d list;
        // The return value is not looked at, because damaged text may or may not be readable; only
        // the length of the list is bounded, well above the seven points of the valid file.
        TPseudoSection2d::ReadPointFile(dir.filePath("m.dat"), list);
        EXPECT_LE(list.size(), 100u) << "seed " << seed;
    }
}

} // namespace
} // namespace qv
