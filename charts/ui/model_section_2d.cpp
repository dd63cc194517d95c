/*
 * Shows a mesh section as a chart whose cells are painted into a bitmap laid over the mesh's
 * rectangle, with a colour bar beside it. The data object holds the mesh, values, tool and display
 * state; mouse and key input is translated for the section's editing functions, and applyOutcome
 * carries out the EditOutcome they return. Cells are painted singly with QPainter, while smooth
 * and layered pictures are rendered whole through OpenGL into the same bitmap. ClearImage redraws
 * everything after a change of settings, and the image item's beforeDraw hook does so when the
 * plot's size no longer fits the bitmap. During that hook drawing_ is set, which keeps the drawing
 * code from requesting another replot.
 */
#include "charts/ui/model_section_2d.h"

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/cell_setup_dialog.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/input_dialog_window.h"
#include "charts/ui/model_setup_dialog.h"
#include "charts/ui/qt_color.h"
#include "charts/ui/tagged_text.h"
#include "charts/ui/window_placement.h"
#include "common/no_value.h"
#include "core/number_text.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScopedValueRollback>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Zooming far into a section must not ask for pictures (or OpenGL framebuffers) beyond what
// memory and OpenGL implementations give; a larger rectangle gets a smaller picture, stretched.
constexpr int MaxPictureSide = 4096;

// The position in each caption list is cast to the matching menu enum, so the order of captions
// and enum values must stay the same. A doubled ampersand shows as one; a single one would mark a
// shortcut key.
const char* const ChartCaptions[] = {
    "Display model mesh", "Display objects border", "Setup",  "Display color bar",
    "Zoom&&Scroll",       "Print preview",          "X:Y 1:1"};
const char* const BarCaptions[] = {"Set range", "Set maximum",  "Automatic",
                                   "Log scale", "Smooth image", "Set cursor value"};
const char* const CellCaptions[] = {"Display cell setup",    "Cell to cursor value", "Edit mode",
                                    "Free-form selection",   "Rectangular selection", "Elleptical selection",
                                    "MagicWand",             "Remove selection",     "Clear model"};
// The tool each item of the cell popup checks (0: none).
const std::uint8_t CellItemTools[] = {0, 0, SectionTool::Editing, SectionTool::FreeForm, SectionTool::Rectangle,
                                      SectionTool::Ellipse, SectionTool::MagicWand, 0, 0};

ShiftState shiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons held) {
    ShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (held & Qt::LeftButton) s |= ssLeft;
    if (held & Qt::RightButton) s |= ssRight;
    if (held & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Anything but left and right counts as the middle button, extra mouse buttons included.
std::uint8_t sectionButton(Qt::MouseButton button) {
    return button == Qt::LeftButton ? mbLeft : button == Qt::RightButton ? mbRight : mbMiddle;
}

int sectionKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left:
        return SectionKey::Left;
    case Qt::Key_Up:
        return SectionKey::Up;
    case Qt::Key_Right:
        return SectionKey::Right;
    case Qt::Key_Down:
        return SectionKey::Down;
    case Qt::Key_Insert:
        return SectionKey::Insert;
    case Qt::Key_Delete:
        return SectionKey::Delete;
    case Qt::Key_S:
        return SectionKey::S;
    case Qt::Key_V:
        return SectionKey::V;
    case Qt::Key_X:
        return SectionKey::X;
    case Qt::Key_Z:
        return SectionKey::Z;
    default:
        // A key without a section meaning becomes 0 and is still handed to SectionKeyDown.
        return 0;
    }
}

Qt::CursorShape cursorShape(SectionCursor c) {
    switch (c) {
    case SectionCursor::Cross:
        return Qt::CrossCursor;
    case SectionCursor::Hand:
        return Qt::PointingHandCursor;
    case SectionCursor::SizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QFont smallFont(int points) {
    QFont font(QStringLiteral("Small Fonts"));
    // Points are converted at a fixed 96 dpi, so the size does not follow the screen: 7 points
    // give 9 pixels, 6 points give 8. barTitleFont relies on the size being set in pixels.
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    return font;
}

QPolygon polygonOf(const std::array<IntPoint, 4>& p) {
    return QPolygon(
        {QPoint(p[0].x, p[0].y), QPoint(p[1].x, p[1].y), QPoint(p[2].x, p[2].y), QPoint(p[3].x, p[3].y)});
}

void paintCell(QPainter& painter, const CellPaint& cell) {
    const QColor color = toQColor(cell.color);
    if (cell.hatched) {
        // In opaque mode the gaps between the hatch lines are filled with the background, here the
        // cell's own colour. The other branch sets the mode back because one painter serves many
        // cells.
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(color);
        painter.setBrush(QBrush(toQColor(cell.hatchColor), Qt::DiagCrossPattern));
    } else {
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setBrush(color);
    }
    for (int k = 0; k < cell.polygonCount; ++k) {
        // Width 0 is a cosmetic pen, one pixel wide at any scale.
        painter.setPen(QPen(toQColor(cell.polygons[k].pen), 0));
        painter.drawPolygon(polygonOf(cell.polygons[k].points));
    }
}

void paintEdges(QPainter& painter, const CellPaint& cell, TColor borderColor) {
    if (cell.edgeCount == 0) return;
    painter.setPen(QPen(toQColor(borderColor), 0));
    for (int k = 0; k < cell.edgeCount; ++k) {
        const QPoint a(cell.edges[k][0].x, cell.edges[k][0].y), b(cell.edges[k][1].x, cell.edges[k][1].y);
        painter.drawLine(a, b);
        // The end point is painted as well, so the edge surely includes its last pixel.
        painter.drawPoint(b);
    }
}

} // namespace

TTModelSection2d::TTModelSection2d(QWidget* parent) : QCustomPlot(parent) {
    setBackground(Qt::white);
    resize(783, 324);
    BackgroundSeries = ChartPointSeries::extentSeries(xAxis, yAxis);
    BackgroundTool = new ChartImageItem(xAxis, yAxis);
    // The layer must exist before the item is assigned to it by name. It lies below "main", so the
    // background stays behind the cells.
    addLayer(QStringLiteral("background-image"), layer(QStringLiteral("main")), QCustomPlot::limBelow);
    BackgroundTool->setLayer(QStringLiteral("background-image"));
    BackgroundTool->setVisible(false);

    ExtentSeries = ChartPointSeries::extentSeries(xAxis, yAxis);
    ImageTool = new ChartImageItem(xAxis, yAxis);
    ImageTool->inclusive = true;
    ImageTool->showBitmap = true;
    // A bitmap of unchanged size is kept with the cells painted into it since; a new one is empty
    // and has to be drawn in full.
    ImageTool->beforeDraw = [this](QCPPainter* painter) {
        // The rectangle follows the axes; the picture follows the rectangle.
        const QScopedValueRollback<bool> inside(drawing_, true);
        if (ensurePictureSize()) {
            // With the texture gone, RenderSmoothImage builds it again after making the context
            // for the new size.
            if (data_.SmoothMode) Smooth.freeTexture();
            clearPicture();
            if (data_.drawable()) DrawAllCells();
        }
        // Called at each drawing of the image, whether or not the picture was redrawn.
        if (OnBeforeDrawSeries) OnBeforeDrawSeries(painter);
    };

    MarkerSeries = new ChartPointSeries(xAxis, yAxis);
    MarkerSeries->pointer = ChartPointSeries::Pointer::DownTriangle;
    MarkerSeries->pointerSize = 1;
    MarkerSeries->filled = true;
    MarkerSeries->setPen(QPen(Qt::red, 0));
    MarkerSeries->removeFromLegend();

    afterDrawHook_ = new ChartDrawHook(this, QStringLiteral("colorbar"));
    afterDrawHook_->paint = [this](QCPPainter* p) { DrawColorBar(p); };

    // Set before barTitleFont is used below, which derives its size from this font.
    ColorBarFont = smallFont(7);
    // The chart title above the plot; its row is at least as high as the colour bar's title.
    Title = new QCPTextElement(this, QString(), smallFont(7));
    plotLayout()->insertRow(0);
    plotLayout()->setRowSpacing(0);
    plotLayout()->addElement(0, 0, Title);
    // DrawColorBar puts its title the font's height plus 3 pixels above the plot, so the row keeps
    // that much room even with an empty chart title.
    Title->setMinimumSize(0, QFontMetrics(barTitleFont()).height() + 3);
    legend->setVisible(false);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        applySectionAxisLook(axis);
        // Ticks outside the plot, where they do not cover the cells at the mesh's edges.
        axis->setTickLength(0, 4);
        axis->setSubTickLength(0, 2);
    }
    // Larger depths lie further down.
    yAxis->setRangeReversed(true);

    ChartPopup = new QMenu(this);
    for (int i = 0; i < 7; ++i) {
        QAction* a = ChartPopup->addAction(QString::fromLatin1(ChartCaptions[i]));
        // A checkable action flips its own mark when clicked. The marks are set again from the
        // section's state whenever the menu is about to show, so they cannot drift from it.
        a->setCheckable(i != Setup && i != PrintPreviewItem);
        connect(a, &QAction::triggered, this, [this, i] { ChartPopupCommand(static_cast<ChartItem>(i)); });
        chartActions_[i] = a;
    }
    connect(ChartPopup, &QMenu::aboutToShow, this, &TTModelSection2d::PrepareChartPopup);
    ColorBarPopup = new QMenu(this);
    for (int i = 0; i < 6; ++i) {
        if (i == LogScale || i == SmoothImage) ColorBarPopup->addSeparator();
        QAction* a = ColorBarPopup->addAction(QString::fromLatin1(BarCaptions[i]));
        a->setCheckable(i == LogScale || i == SmoothImage);
        connect(a, &QAction::triggered, this, [this, i] { ColorbarMenu(static_cast<BarItem>(i)); });
        barActions_[i] = a;
    }
    // "Set maximum" has no function in this system.
    barActions_[SetMaximum]->setVisible(false);
    connect(ColorBarPopup, &QMenu::aboutToShow, this, &TTModelSection2d::PrepareColorBarPopup);
    CellPopup = new QMenu(this);
    QMenu* selection = nullptr;
    for (int i = 0; i < 9; ++i) {
        // The submenu is created when the loop reaches its first item. The selection items must
        // therefore follow one another in the enum, with FreeFormSelection first, or the pointer
        // would still be null when used.
        if (i == FreeFormSelection) {
            CellPopup->addSeparator();
            selection = CellPopup->addMenu(QStringLiteral("Selection"));
        }
        if (i == RemoveSelectionItem) selection->addSeparator();
        if (i == ClearModelItem) CellPopup->addSeparator();
        QMenu* menu = i >= FreeFormSelection && i <= RemoveSelectionItem ? selection : CellPopup;
        QAction* a = menu->addAction(QString::fromLatin1(CellCaptions[i]));
        // Items with a tool show a check mark for the active one; the rest are plain commands.
        a->setCheckable(CellItemTools[i] != 0);
        connect(a, &QAction::triggered, this, [this, i] { CellPopupCommand(static_cast<CellItem>(i)); });
        cellActions_[i] = a;
    }
    connect(CellPopup, &QMenu::aboutToShow, this, &TTModelSection2d::PrepareCellPopup);

    applyMargins();
    refreshColorStrip();
    // Zooming starts switched off. This flag is also the place where the state is kept, read by
    // zoomAllowed.
    setInteractions(QCP::Interactions());
    // Moves without a held button are needed too, for the cell under the cursor and the status
    // texts.
    setMouseTracking(true);
}

TTModelSection2d::~TTModelSection2d() {
    // Done in the body, which runs before the members and the chart base are destroyed.
    Smooth.ReleaseSmoothContext();
}

// ---- mesh and picture ----

bool TTModelSection2d::SetMesh(const ararofcomplexM& nodes, double resetCursor) {
    // A refused mesh leaves the series, image corners and axes as they were. An accepted one is
    // not painted here; ClearImage has to follow, since an unchanged picture size would keep the
    // old cells.
    if (!data_.SetMesh(nodes, resetCursor)) return false;
    ExtentSeries->clear();
    ExtentSeries->addPoint(data_.XMin, data_.ZMin);
    ExtentSeries->addPoint(data_.XMax, data_.ZMax);
    ImageTool->corner1->setCoords(data_.XMin, data_.ZMin);
    ImageTool->corner2->setCoords(data_.XMax, data_.ZMax);
    fitAxes();
    return true;
}

void TTModelSection2d::fitAxes() {
    if (!data_.hasMesh()) return;
    const double dx = data_.XMax - data_.XMin, dz = data_.ZMax - data_.ZMin;
    // An axis needs a range above zero, so a mesh without width or depth gets a length of 1.
    xAxis->setRange(data_.XMin, dx > 0.0 ? data_.XMax : data_.XMin + 1.0);
    // The depth axis starts 5 % below the top of the plot.
    yAxis->setRange(data_.ZMin - (dz > 0.0 ? dz : 1.0) * 5.0 / 95.0,
                    dz > 0.0 ? data_.ZMax : data_.ZMin + 1.0);
    if (EqualScaleLeft || EqualScaleBottom) {
        // Equal scaling depends on the plot's size in pixels, so the layout has to be current
        // before it is applied.
        updateLayout();
        applyEqualScale(xAxis, yAxis);
    }
}

void TTModelSection2d::applyMargins() {
    const ChartMargins& m = data_.Margins;
    // With automatic margins on, the chart would compute its own and overwrite those set here.
    axisRect()->setAutoMargins(QCP::msNone);
    axisRect()->setMargins(QMargins(m.left, m.top, m.right, m.bottom));
}

void TTModelSection2d::refreshColorStrip() {
    const arofintM& table = data_.Palette.Table;
    // The strip is a copy with one pixel per colour index, so it has to be refreshed after each
    // change of the palette table.
    ColorStrip = QImage(ModelSectionData::TableLast, 1, QImage::Format_RGB32);
    for (int k = 0; k < ModelSectionData::TableLast && k < static_cast<int>(table.size()); ++k)
        ColorStrip.setPixel(k, 0, toQColor(table[k]).rgb());
}

void TTModelSection2d::PaletteChanged() {
    // The table comes first because the strip and the texture are both made from it. Nothing is
    // repainted here.
    data_.RebuildColorTable();
    refreshColorStrip();
    if (data_.SmoothMode) BuildPaletteTexture();
}

void TTModelSection2d::ResizeImage() {
    // The margins decide the plot's rectangle and with it the picture's size, so they are applied
    // before the redraw.
    applyMargins();
    ClearImage();
}

bool TTModelSection2d::SetSettingsText(std::string_view line) {
    // Accepted settings reach the margins and the strip, but the picture waits for the caller to
    // redraw it.
    if (!data_.SetSettingsText(line)) return false;
    applyMargins();
    refreshColorStrip();
    return true;
}

QSize TTModelSection2d::pictureSize() const {
    const QRect r = ImageTool->bitmapRect();
    // A rectangle of 6000 by 500 pixels gets a picture of 4096 by 500. The lower limit of 1 keeps
    // the image valid when the plot has collapsed.
    return QSize(std::clamp(r.width(), 1, MaxPictureSide), std::clamp(r.height(), 1, MaxPictureSide));
}

bool TTModelSection2d::ensurePictureSize() {
    const QSize size = pictureSize();
    // Cells are painted fastest on premultiplied pixels.
    if (ImageTool->bitmap.size() == size && ImageTool->bitmap.format() == QImage::Format_ARGB32_Premultiplied)
        return false;
    // The pixels of a new QImage are undefined, so the true returned here tells the beforeDraw
    // hook to clear and redraw.
    ImageTool->bitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    return true;
}

void TTModelSection2d::clearPicture() {
    // Transparent where no cell is drawn: the chart shows through.
    ImageTool->bitmap.fill(Qt::transparent);
}

void TTModelSection2d::ClearImage() {
    // The picture's size is read from the plot's rectangle, which may be out of date until the
    // layout runs. While the chart is being drawn the layout is already done and must not be
    // started again.
    if (!drawing_) updateLayout();
    ensurePictureSize();
    clearPicture();
    if (data_.drawable()) DrawAllCells();
    ChartRepaint::requestReplot(this);
}

SectionPixelMap TTModelSection2d::pixelMap() const {
    // Builds the linear map pixel = x0 + sx * x for picture pixels, counted from the picture's own
    // corner and not from the widget's.
    const QRect r = ImageTool->pixelRect();
    const QSize picture = ImageTool->bitmap.isNull() ? pictureSize() : ImageTool->bitmap.size();
    // The picture covers the rectangle and its far column and row; a capped one is stretched.
    const double fx = r.width() > 0 ? (picture.width() - 1.0) / r.width() : 1.0;
    const double fz = r.height() > 0 ? (picture.height() - 1.0) / r.height() : 1.0;
    SectionPixelMap map;
    const double a = xAxis->coordToPixel(data_.XMin), b = xAxis->coordToPixel(data_.XMax);
    // For x from 0 to 100 shown at widget pixels 50 to 250, with the rectangle's left at 50 and
    // factor 1, sx is 2 and x0 is 0. A mesh without width gets scale 0, so its points fall on one
    // pixel.
    map.sx = data_.XMax > data_.XMin ? (b - a) / (data_.XMax - data_.XMin) * fx : 0.0;
    map.x0 = (a - r.left()) * fx - map.sx * data_.XMin;
    const double c = yAxis->coordToPixel(data_.ZMin), d = yAxis->coordToPixel(data_.ZMax);
    map.sz = data_.ZMax > data_.ZMin ? (d - c) / (data_.ZMax - data_.ZMin) * fz : 0.0;
    map.z0 = (c - r.top()) * fz - map.sz * data_.ZMin;
    return map;
}

// Gives a pixel of the picture, while PixelToX takes a pixel of the widget, so the two are not
// inverses of each other.
int TTModelSection2d::XToPixel(double x) const {
    return data_.XToPixel(pixelMap(), x);
}
int TTModelSection2d::YToPixel(double z) const {
    return data_.YToPixel(pixelMap(), z);
}
// Takes widget pixels, as mouse events give them.
double TTModelSection2d::PixelToX(int px) const {
    return xAxis->pixelToCoord(px);
}
double TTModelSection2d::PixelToY(int py) const {
    return yAxis->pixelToCoord(py);
}

void TTModelSection2d::DrawAllCells() {
    if (data_.Layers.empty()) return;
    // A negative setting counts as 0.
    ImageTool->transparency = std::max(0, data_.Transparency);
    if (data_.SmoothMode || data_.LayeredMode) {
        RenderSmoothImage();
        // A full redraw wipes the highlight outline, so no cell counts as the one under the cursor
        // until a mouse move finds it again.
        data_.CursorCol = data_.CursorRow = -1;
        // The smooth branch asks for its own replot; the cell branch below leaves that to its
        // callers.
        if (!drawing_) ChartRepaint::requestReplot(this);
        return;
    }
    ensurePictureSize();
    const SectionPixelMap map = pixelMap();
    std::vector<TColor> colors;
    // The colours are worked out once for the whole mesh and handed to PaintOfCell, which DrawCell
    // calls without them for a single cell.
    data_.CellColors(colors);
    QPainter painter(&ImageTool->bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    CellPaint cell;
    // MaxCol and MaxRow are the last valid indices, not counts, so both loops include them.
    for (int i = 0; i <= data_.MaxCol; ++i)
        for (int j = 0; j <= data_.MaxRow; ++j) {
            if (!data_.PaintOfCell(i, j, false, map, cell, colors.data())) continue;
            paintCell(painter, cell);
            paintEdges(painter, cell, data_.BorderColor);
        }
    data_.CursorCol = data_.CursorRow = -1;
}

void TTModelSection2d::DrawCell(int i, int j, bool redrawNeighbourEdges) {
    // Paints into the bitmap without asking for a replot, so that applyOutcome can draw many cells
    // and repaint once.
    if (ImageTool->bitmap.isNull() || !data_.hasMesh()) return;
    CellPaint cell;
    if (!data_.PaintOfCell(i, j, redrawNeighbourEdges, pixelMap(), cell)) return;
    QPainter painter(&ImageTool->bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintCell(painter, cell);
    paintEdges(painter, cell, data_.BorderColor);
}

void TTModelSection2d::RedrawCell(int i, int j) {
    // The index -1 that stands for no cell ends here, so a highlight can be removed without
    // testing whether there was one.
    if (i < 0 || i > data_.MaxCol || j < 0 || j > data_.MaxRow) return;
    DrawCell(i, j, true);
    ChartRepaint::requestReplot(this);
}

void TTModelSection2d::HighlightCell(int i, int j) {
    if (data_.ReadOnly || i < 0 || i > data_.MaxCol || j < 0 || j > data_.MaxRow || data_.Layers.empty())
        return;
    // The value is taken before the smooth test, because it is wanted there too although no
    // outline can be drawn.
    data_.ValueUnderCursor = data_.GetCellValue(i, j);
    if (data_.SmoothMode || ImageTool->bitmap.isNull()) return;
    std::array<IntPoint, 4> outline;
    if (!data_.HighlightOutline(i, j, pixelMap(), outline)) return;
    QPainter painter(&ImageTool->bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0));
    // The outline goes into the bitmap itself, so removing it means painting the cell again, which
    // UnhighlightCell does.
    painter.drawPolygon(polygonOf(outline));
    ChartRepaint::requestReplot(this);
}

void TTModelSection2d::UnhighlightCell(int i, int j) {
    if (data_.ReadOnly) return;
    RedrawCell(i, j);
}

void TTModelSection2d::AddLayer() {
    if (!data_.hasMesh()) return;
    data_.AddLayer();
    DrawAllCells();
    ChartRepaint::requestReplot(this);
}

// ---- smooth picture ----

void TTModelSection2d::BuildPaletteTexture() {
    Smooth.BuildPaletteTexture(data_.Palette.Table);
}

void TTModelSection2d::ResetSmoothImage() {
    Smooth.freeTexture();
    ensurePictureSize();
    const QSize size = pictureSize();
    // A failure shows in hasContext, which ColorbarMenu tests to take the smooth mode back.
    if (!Smooth.CreateSmoothContext(size.width(), size.height())) return;
    BuildPaletteTexture();
    RenderSmoothImage();
}

void TTModelSection2d::RenderSmoothImage() {
    // Layered sections bring their own geometry and can be drawn without cell layers.
    if (data_.Layers.empty() && !data_.LayeredMode) return;
    const QSize size = pictureSize();
    // The context is kept while its size fits, since making one is costly; another size needs a
    // new framebuffer.
    if ((!Smooth.hasContext() || Smooth.width() != size.width() || Smooth.height() != size.height()) &&
        !Smooth.CreateSmoothContext(size.width(), size.height()))
        return;
    if (!Smooth.hasTexture()) BuildPaletteTexture();
    // The picture may be larger than the framebuffer; pixel positions follow the framebuffer.
    SectionPixelMap map = pixelMap();
    const QSize picture = ImageTool->bitmap.isNull() ? size : ImageTool->bitmap.size();
    // With a framebuffer 400 wide and a picture 800 wide, kx is 0.5, and both the offset and the
    // scale of the map are halved.
    const double kx = static_cast<double>(size.width()) / picture.width();
    const double kz = static_cast<double>(size.height()) / picture.height();
    map = {map.x0 * kx, map.sx * kx, map.z0 * kz, map.sz * kz};
    // The drawing is passed in as a callback because its OpenGL calls need the context that Smooth
    // makes current around it.
    const QImage rendered = Smooth.RenderSmoothImage([&] {
        if (data_.LayeredMode)
            drawLayers(map);
        else
            drawSmoothCells(map);
    });
    // A failed rendering leaves the last picture in place.
    if (rendered.isNull()) return;
    // The format must be the one ensurePictureSize tests for; with another, the next paint would
    // throw the picture away and render it again.
    ImageTool->bitmap =
        ChartImageItem::withTransparentColor(rendered).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Labels are painted last, with QPainter, because the assignment above replaces the whole
    // bitmap.
    if (data_.LayeredMode) drawLayerLabels(map);
}

void TTModelSection2d::drawSmoothCells(const SectionPixelMap& map) {
    if (data_.Nodes.empty() || data_.Layers.empty()) return;
    ararofdoubleM values;
    data_.SmoothNodeValues(values);
    // MaxCol is the last cell's index, so there are MaxCol + 1 cells across and one node more:
    // MaxCol 9 gives 10 cells and 11 nodes.
    const int nc = data_.MaxCol + 2, nr = data_.MaxRow + 2;
    std::vector<float> px(static_cast<std::size_t>(nc * nr)), py(px.size()), tex(px.size());
    for (int p = 0; p < nc; ++p)
        for (int q = 0; q < nr; ++q) {
            // Nodes are stored column by column: with 4 nodes per column, node (2, 1) has index 9.
            const std::size_t k = static_cast<std::size_t>(p * nr + q);
            px[k] = static_cast<float>(map.px(data_.Nodes[p][q].re));
            py[k] = static_cast<float>(map.py(data_.Nodes[p][q].im));
            tex[k] = static_cast<float>(data_.ValueToTexCoord(values[p][q]));
        }
    // White leaves the texture's colours unchanged when the two are multiplied.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, -1.0f);
    // Each cell is a fan around its centre (mean corner, mean texture coordinate), drawn as its
    // four triangles: the colour runs linearly from the centre to every corner.
    glBegin(GL_TRIANGLES);
    for (int i = 0; i <= data_.MaxCol; ++i)
        for (int j = 0; j <= data_.MaxRow; ++j) {
            if (data_.CellHidden(i, j)) continue;
            // The corners go round the cell, so each entry and the next one, wrapping at 4, share
            // a side. With nr = 4 the cell (0, 0) gives 0, 4, 5, 1.
            const std::size_t c[4] = {
                static_cast<std::size_t>(i * nr + j), static_cast<std::size_t>((i + 1) * nr + j),
                static_cast<std::size_t>((i + 1) * nr + j + 1), static_cast<std::size_t>(i * nr + j + 1)};
            const float cx = (px[c[0]] + px[c[1]] + px[c[2]] + px[c[3]]) / 4.0f;
            const float cy = (py[c[0]] + py[c[1]] + py[c[2]] + py[c[3]]) / 4.0f;
            const float ct = (tex[c[0]] + tex[c[1]] + tex[c[2]] + tex[c[3]]) / 4.0f;
            for (int e = 0; e < 4; ++e) {
                const std::size_t a = c[e], b = c[(e + 1) % 4];
                glTexCoord1f(ct);
                glVertex2f(cx, cy);
                glTexCoord1f(tex[a]);
                glVertex2f(px[a], py[a]);
                glTexCoord1f(tex[b]);
                glVertex2f(px[b], py[b]);
            }
        }
    glEnd();
}

void TTModelSection2d::drawLayers(const SectionPixelMap& map) {
    const LayeredGeometry g = data_.BuildLayeredGeometry();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, -1.0f);
    auto vertex = [&](const LayerVertex& v) {
        // The value travels as a texture coordinate, so the palette texture colours the area
        // between the vertices.
        glTexCoord1f(static_cast<float>(data_.ValueToTexCoord(v.value)));
        glVertex2f(static_cast<float>(map.px(v.x)), static_cast<float>(map.py(v.z)));
    };
    glBegin(GL_QUADS);
    for (const auto& quad : g.quads)
        for (const LayerVertex& v : quad)
            vertex(v);
    glEnd();
    // Black boundaries: the texture colour modulated by black.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    for (const auto& edge : g.edges)
        for (std::size_t m = 0; m + 1 < edge.size(); ++m) {
            vertex(edge[m]);
            vertex(edge[m + 1]);
        }
    glEnd();
    // The current colour outlasts this drawing, so black must not be left behind for the next one.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void TTModelSection2d::drawLayerLabels(const SectionPixelMap& map) {
    // The lower end of the visible depth range is passed along, so the labels depend on the
    // current zoom.
    const std::vector<LayerLabel> labels = data_.LayerLabels(yAxis->range().upper);
    if (labels.empty()) return;
    QPainter painter(&ImageTool->bitmap);
    const QFont font = smallFont(6);
    painter.setFont(font);
    const QFontMetrics fm(font);
    for (const LayerLabel& label : labels) {
        const QString text = QString::fromStdString(label.text);
        const int w = fm.horizontalAdvance(text), h = fm.height();
        const double x = map.px(label.x);
        // The sign of align picks the anchor: with x at 100 and a text 30 wide, the box starts at
        // 100 for a negative value, 70 for a positive one and 85 for zero.
        const int left = static_cast<int>(std::lround(label.align < 0   ? x
                                                      : label.align > 0 ? x - w
                                                                        : x - w / 2.0));
        const int top = static_cast<int>(std::lround(map.py(label.z) - h / 2.0));
        const QRect box(left, top, w, h);
        // The filled box keeps the text readable on any layer colour; red marks the fixed ones.
        painter.fillRect(box, label.fixed ? QColor(Qt::red) : QColor(Qt::white));
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
}

// ---- colour bar ----

QFont TTModelSection2d::barTitleFont() const {
    // Two points larger than the labels.
    QFont font = ColorBarFont;
    // Two points are 2.67 pixels, rounded to 3, so a label font of 9 pixels gives a title of 12.
    font.setPixelSize(ColorBarFont.pixelSize() + static_cast<int>(std::lround(2 * 96.0 / 72.0)));
    return font;
}

int TTModelSection2d::barLeft() const {
    return axisRect()->rect().right() + data_.ColorBarOffset;
}

void TTModelSection2d::DrawColorBar(QPainter* painter) {
    if (!data_.ShowColorBar || !data_.hasMesh()) return;
    // Mode 1 is kept only while the lower limit is above zero. The change is stored, so a mere
    // repaint can alter the section's scale mode.
    if (data_.ScaleMode == 1 && data_.ColorMin <= 0.0) data_.ScaleMode = 2;
    const QRect r = axisRect()->rect();
    const int x0 = barLeft(), top = r.top(), bottom = r.bottom(), h = std::abs(top - bottom);
    const int w = data_.ColorBarWidth;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const arofintM rows = data_.BarRowIndices(h);
    // Both ends are painted, so h + 1 rows are drawn and rows needs as many entries.
    for (int k = 0; k <= h; ++k) {
        painter->setPen(QPen(toQColor(data_.Palette.Table[rows[k]]), 0));
        painter->drawLine(x0, top + k, x0 + w, top + k);
    }

    painter->setFont(ColorBarFont);
    const QFontMetrics fm(ColorBarFont);
    const int x1 = x0 + w;
    // The label area is blanked first, so nothing the chart drew there shows through the numbers.
    painter->fillRect(QRect(x1, top, 2 * fm.horizontalAdvance(QStringLiteral("123456789")) + 6, h),
                      Qt::white);
    painter->setPen(QPen(Qt::black, 0));
    painter->drawLine(x1, top, x1, top + h);
    const std::vector<BarTick> ticks = data_.BarScale(top, h, fm.height());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const int y = static_cast<int>(roundHalfEven(ticks[i].y));
        painter->drawLine(x1, y, x1 + 4, y);
        // A short tick halfway between neighbouring long ones; the first tick has no predecessor
        // to halve the distance to.
        if (i > 0) {
            const int m = static_cast<int>(roundHalfEven((ticks[i].y + ticks[i - 1].y) / 2.0));
            painter->drawLine(x1, m, x1 + 2, m);
        }
        // Text is drawn at its baseline, so the ascent is added to the label's top. A tick without
        // a label still gets its line.
        if (ticks[i].labelled)
            painter->drawText(QPoint(x1 + 6, ticks[i].labelTop + fm.ascent()),
                              QString::fromStdString(ticks[i].text));
    }

    drawCursorMarker(painter, x0, top, bottom);

    const QFont titleFont = barTitleFont();
    const int th = QFontMetrics(titleFont).height();
    painter->setPen(Qt::black);
    DrawTaggedText(painter, QPoint(x0, top - th - 3),
                   ParseTaggedText(QString::fromStdString(data_.ColorBarTitle), titleFont));
    painter->restore();
}

void TTModelSection2d::drawCursorMarker(QPainter* painter, int x0, int top, int bottom) {
    // The marker shows the value to be set by editing, so it is left out where cells cannot be
    // edited singly.
    if (data_.ReadOnly || data_.SmoothMode || data_.EditingSuspended || !data_.ShowColorBar) return;
    const BarMarker marker = data_.CursorMarker(top, bottom);
    // The strip reaches 3 pixels beyond the bar at both ends because the arrow is 3 pixels high on
    // either side of its tip.
    painter->fillRect(QRect(x0 - 5, top - 3, 5, bottom - top + 6), Qt::white);
    painter->setPen(QPen(Qt::black, 0));
    painter->setBrush(marker.red ? QColor(Qt::red) : QColor(Qt::black));
    const int m = marker.tipY;
    // The tip points right, one pixel short of the bar.
    painter->drawPolygon(QPolygon({QPoint(x0 - 1, m), QPoint(x0 - 5, m - 3), QPoint(x0 - 5, m + 3)}));
    painter->fillRect(QRect(x0, bottom + 5, 40, 30), Qt::white);
    painter->setFont(ColorBarFont);
    painter->drawText(QPoint(x0 + data_.ColorBarWidth, bottom + 5 + QFontMetrics(ColorBarFont).ascent()),
                      QString::fromStdString(marker.text));
}

// ---- popup commands ----

bool TTModelSection2d::zoomAllowed() const {
    return interactions().testFlag(QCP::iRangeZoom);
}

void TTModelSection2d::PrepareChartPopup() {
    chartActions_[DisplayMesh]->setChecked(data_.ShowMesh);
    chartActions_[DisplayBorders]->setChecked(data_.ShowBorders);
    chartActions_[DisplayColorBar]->setChecked(data_.ShowColorBar);
    chartActions_[ZoomScroll]->setChecked(zoomAllowed());
    chartActions_[EqualScale]->setChecked(EqualScaleLeft);
}

void TTModelSection2d::PrepareColorBarPopup() {
    // A missing hook means the log scale is allowed. For read-only and layered sections the item's
    // visibility is left as it is.
    if (!data_.LayeredMode && !data_.ReadOnly)
        barActions_[LogScale]->setVisible(!LogScaleAllowed || LogScaleAllowed());
    barActions_[LogScale]->setChecked(data_.ScaleMode != 0);
    barActions_[SmoothImage]->setChecked(data_.SmoothMode);
}

void TTModelSection2d::ChartPopupCommand(ChartItem item) {
    switch (item) {
    case DisplayMesh:
        data_.ShowMesh = !data_.ShowMesh;
        if (OnAfterChangeCB) OnAfterChangeCB();
        break;
    case DisplayBorders:
        data_.ShowBorders = !data_.ShowBorders;
        break;
    case Setup:
        showSetup();
        // The setup window may have changed the palette, and the smooth picture would otherwise
        // keep the colours of the old texture.
        if (data_.SmoothMode) BuildPaletteTexture();
        if (OnAfterChangeCB) OnAfterChangeCB();
        break;
    case DisplayColorBar:
        data_.ShowColorBar = !data_.ShowColorBar;
        break;
    case ZoomScroll:
        if (zoomAllowed()) {
            setInteractions(QCP::Interactions());
            // Leaving the zoom mode also goes back to the whole mesh.
            fitAxes();
        } else {
            setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
        }
        break;
    case PrintPreviewItem:
        PrintPreview();
        break;
    case EqualScale:
        // Either flag counts as switched on, and switching off clears both.
        if (EqualScaleLeft || EqualScaleBottom) {
            EqualScaleLeft = EqualScaleBottom = false;
        } else {
            EqualScaleLeft = true;
            EqualScaleBottom = PlaneDir == 2;
        }
        fitAxes();
        break;
    }
    // All items end in a full redraw. Axes changed above are already in place, so the picture is
    // built for the new ranges.
    ClearImage();
}

void TTModelSection2d::PrintPreview() {
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer, this);
    // Boreholes and the like go on paper through their own hook while the preview runs.
    const auto saved = OnBeforeDrawSeries;
    if (PreviewBeforeDrawSeries) OnBeforeDrawSeries = PreviewBeforeDrawSeries;
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        QCPPainter painter(target);
        const QRectF page = target->pageLayout().paintRectPixels(target->resolution());
        // The smaller ratio fits the whole chart on the page: a page of 2000 by 1000 and a widget
        // of 800 by 500 give 2, not 2.5. The lower limit of 1 avoids a division by zero.
        const double k = std::min(page.width() / std::max(1, width()), page.height() / std::max(1, height()));
        painter.scale(k, k);
        // Drawn at the widget's own size and enlarged by the painter, so the layout stays as on
        // the screen.
        toPainter(&painter, width(), height());
    });
    dialog.exec();
    OnBeforeDrawSeries = saved;
}

void TTModelSection2d::message(const QString& text) {
    if (ShowMessage)
        ShowMessage(text);
    else
        QMessageBox::information(this, QString(), text);
}

void TTModelSection2d::ColorbarMenu(BarItem item) {
    switch (item) {
    case SetRange:
        askRange();
        return;
    case SetMaximum:
        return;
    case Automatic:
        automaticRange();
        return;
    case LogScale:
        data_.ToggleLogScale();
        ClearImage();
        if (OnAfterChangeCB) OnAfterChangeCB();
        return;
    case SmoothImage:
        // The mode is set before the context is tried. If none can be made it is taken back, and
        // the ClearImage below paints plain cells again.
        data_.SmoothMode = !data_.SmoothMode;
        if (data_.SmoothMode) {
            ResetSmoothImage();
            if (!Smooth.hasContext()) {
                data_.SmoothMode = false;
                message(QStringLiteral("The smooth image is not available: ") + Smooth.lastError());
            }
        }
        ClearImage();
        return;
    case SetCursorValue:
        askCursorValue();
        return;
    }
}

void TTModelSection2d::askRange() {
    const double f = data_.DisplayFactor;
    // Read-only and layered sections show what they are given: any range, in stored units.
    const bool free = data_.ReadOnly || data_.LayeredMode;
    // Limits are shown in display units and divided by the same factor on the way back: with a
    // factor of 1000, a stored 0.5 is offered as 500 and read back as 0.5.
    const double k = free ? 1.0 : f;
    double lower = data_.ColorMin * k, upper = data_.ColorMax * k;
    // NoValue stands for no limit on the entry.
    const double top = free ? NoValue : data_.AllowedMax * f, bottom = free ? NoValue : data_.AllowedMin * f;
    std::unique_ptr<InputDialog> dialog;
    MinMaxDialogCreate(dialog, "Colorbar range");
    MinMaxDialogAddField(*dialog, "min", "Set minimal value", top, bottom, &lower, 0);
    MinMaxDialogAddField(*dialog, "max", "Set maximal value", top, bottom, &upper, 0);
    // The window is made on first use and then kept; a RangeDialog set by the owner takes its
    // place.
    if (!RangeDialog && !ownRangeDialog_) ownRangeDialog_ = std::make_unique<InputDialogWindow>(this);
    if (!MinMaxDialogExecute(dialog, false, RangeDialog ? *RangeDialog : *ownRangeDialog_)) return;
    rangeCommandDone(data_.SetColorRange(lower / k, upper / k));
}

void TTModelSection2d::rangeCommandDone(const std::string& refused) {
    // The text is the reason for a refusal, and empty means accepted. A refused range causes
    // neither a redraw nor a callback.
    if (!refused.empty()) {
        message(QString::fromStdString(refused));
        return;
    }
    ClearImage();
    if (OnAfterChangeCB) OnAfterChangeCB();
}

void TTModelSection2d::automaticRange() {
    double lower = 0.0, upper = 0.0;
    bool chargeability = false;
    if (data_.LayeredMode)
        data_.LayeredValueRange(lower, upper);
    else if (!AutomaticRangeSource || !AutomaticRangeSource(lower, upper, chargeability))
        return;
    rangeCommandDone(data_.SetAutomaticRange(lower, upper, chargeability));
}

void TTModelSection2d::askCursorValue() {
    if (data_.ReadOnly || data_.EditingSuspended) return;
    const QString prompt = QString::fromStdString(data_.CursorValuePrompt());
    const QString offered = QString::fromStdString(data_.CursorValueOffer());
    auto ask = [&]() -> QString {
        std::optional<QString> answer;
        if (AskText) {
            answer = AskText(QStringLiteral("Set cursor value"), prompt, offered);
        } else {
            bool ok = false;
            const QString text = QInputDialog::getText(this, QStringLiteral("Set cursor value"), prompt,
                                                       QLineEdit::Normal, offered, &ok);
            if (ok) answer = text;
        }
        // A cancelled box answers with the offered text, which changes nothing.
        return answer.value_or(offered);
    };
    // Asks again until the answer is accepted or equals the offer. A cancelled box gives back the
    // offer, so it ends the loop too.
    for (;;) {
        const CursorAnswer result = data_.AnswerCursorValue(ask().toStdString(), offered.toStdString());
        if (result == CursorAnswer::Unchanged) return;
        if (result == CursorAnswer::Accepted) break;
    }
    // A replot is enough: the marker is drawn anew from the data each time, and the cells keep
    // their values.
    ChartRepaint::requestReplot(this);
    if (OnAfterChangeCB) OnAfterChangeCB();
}

// ---- mouse ----

IntRect TTModelSection2d::plotRect() const {
    // QRect's right and bottom are the last pixels inside: left 50 and width 100 give right 149.
    const QRect r = axisRect()->rect();
    return {r.left(), r.top(), r.right(), r.bottom()};
}

IntRect TTModelSection2d::imageRect() const {
    const QRect r = ImageTool->bitmapRect();
    return {r.left(), r.top(), r.right(), r.bottom()};
}

void TTModelSection2d::ChartMouseMove(const QPoint& pos, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    ModelSectionData& d = data_;
    if (d.EditingSuspended) d.Tool = 0;
    // std::clamp needs its lower bound not to exceed the upper one, so the upper bound is raised
    // to XMin where necessary.
    d.CursorX = std::clamp(PixelToX(pos.x()), d.XMin, std::max(d.XMin, d.XMax));
    d.CursorZ = std::clamp(PixelToY(pos.y()), d.ZMin, std::max(d.ZMin, d.ZMax));
    // Position, zone and status texts are brought up to date first, because SectionMouseMove and
    // the owner's callback work from them.
    d.MouseZone = d.MouseZoneAt(pos.x(), pos.y(), plotRect(), imageRect(), false);
    d.UpdateStatusTexts();
    if (OnCursorMove) OnCursorMove();
    applyOutcome(SectionMouseMove(d, shiftState(modifiers, held), zoomAllowed()));
}

bool TTModelSection2d::ChartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos,
                                      Qt::MouseButtons held) {
    ModelSectionData& d = data_;
    // Callers may leave out the held buttons; the pressed one then counts as held, so the move at
    // the end sees it.
    if (held == Qt::NoButton) held = button;
    const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
    if (button == Qt::RightButton && plain && d.drawable()) {
        const std::uint8_t zone = d.MouseZoneAt(pos.x(), pos.y(), plotRect(), imageRect(), true);
        // Zone 1 opens no menu here: with zoom on, the press may go on to the chart, and otherwise
        // the editing code decides about the cell popup. Zones 0, 2 and 3 belong to the chart menu
        // and zone 4 to the colour bar.
        if (!(zoomAllowed() && zone == 1)) {
            if (zone == 0 || zone == 2 || zone == 3) {
                ChartPopup->popup(mapToGlobal(pos));
                return true;
            }
            if (zone == 4) {
                ColorBarPopup->popup(mapToGlobal(pos));
                return true;
            }
        }
    }
    const EditOutcome outcome = SectionMouseDown(d, sectionButton(button), shiftState(modifiers, held));
    if (d.ReadOnly || !d.drawable() || d.SmoothMode) return false;
    applyOutcome(outcome);
    if (outcome.openCellPopup) {
        CellPopup->popup(mapToGlobal(pos));
        return true;
    }
    if (d.MouseZone == 4 && button == Qt::LeftButton) {
        const QRect r = axisRect()->rect();
        // A left press on the bar picks the value at that height and switches to the editing tool,
        // ready to be applied to cells.
        d.ValueAtBar(pos.y(), r.top(), r.bottom());
        d.Tool = SectionTool::Editing;
        ChartRepaint::requestReplot(this);
    }
    // Repeating the move with the button held makes the press act at its own place without waiting
    // for the mouse to move.
    ChartMouseMove(pos, held, modifiers);
    return false;
}

void TTModelSection2d::ChartMouseUp() {
    applyOutcome(SectionMouseUp(data_));
}

void TTModelSection2d::KeyDown(int key) {
    applyOutcome(SectionKeyDown(data_, sectionKey(key), isVisible()));
}

void TTModelSection2d::applyOutcome(const EditOutcome& outcome) {
    // One repaint for all the cells and outlines of the step.
    const SuspendChartRepaint oneRepaint;
    if (outcome.cursor && !data_.EditingSuspended) setCursor(cursorShape(*outcome.cursor));
    // The smooth picture has no single cells: any change renders it again.
    if (outcome.redrawAll || (data_.SmoothMode && !outcome.cells.empty())) {
        DrawAllCells();
    } else {
        for (const IntPoint& c : outcome.cells)
            DrawCell(c.x, c.y, true);
        if (outcome.highlight.x >= 0) {
            // The old cell is repainted first, since it also redraws its neighbours' edges and
            // could cover an outline already drawn around an adjacent cell.
            UnhighlightCell(outcome.unhighlight.x, outcome.unhighlight.y);
            HighlightCell(outcome.highlight.x, outcome.highlight.y);
        }
    }
    if (outcome.any()) ChartRepaint::requestReplot(this);
    // Called last and once per step, when the picture already holds the new values.
    if (outcome.parameterChanged && OnAfterChangingParameter) OnAfterChangingParameter();
}

void TTModelSection2d::PrepareCellPopup() {
    for (int i = 0; i < 9; ++i)
        if (CellItemTools[i] != 0) cellActions_[i]->setChecked(data_.Tool == CellItemTools[i]);
}

void TTModelSection2d::CellPopupCommand(CellItem item) {
    ModelSectionData& d = data_;
    if (d.ReadOnly) return;
    // A choice from the menu ends a drag in progress, so later moves do not go on with it.
    d.Dragging = false;
    EditOutcome outcome;
    switch (item) {
    case DisplayCellSetup:
        showCellSetup();
        return;
    case CellToCursor:
        outcome = CellToCursorValue(d);
        break;
    case RemoveSelectionItem:
        RemoveSelection(d, outcome);
        break;
    case ClearModelItem:
        ClearModel(d, outcome);
        // The whole picture is redrawn here, so this outcome does not go through applyOutcome and
        // has to make the callback itself.
        if (outcome.parameterChanged) {
            ClearImage();
            if (OnAfterChangingParameter) OnAfterChangingParameter();
        }
        return;
    default:
        // The remaining items are tools; the table that sets their check marks also gives the
        // tool.
        d.Tool = CellItemTools[item];
        return;
    }
    applyOutcome(outcome);
}

void TTModelSection2d::showCellSetup() {
    if (!data_.IsCell(data_.CursorCol, data_.CursorRow)) return;
    TCellSetup& dialog = TCellSetup::Shared();
    dialog.Section = this;
    // The dialog is shared between sections, so its section and cell must be set before LoadCell
    // reads them.
    dialog.CellCol = data_.CursorCol;
    dialog.CellRow = data_.CursorRow;
    dialog.LoadCell();
    CentreWindowOn(dialog, OwnerWindowOf(this));
    dialog.exec();
    // Redrawn and reported however the dialog was closed, since its result is not looked at.
    DrawAllCells();
    ChartRepaint::requestReplot(this);
    if (OnAfterChangingParameter) OnAfterChangingParameter();
}

void TTModelSection2d::showSetup() {
    // The owner's own setup window replaces the shared one.
    if (ShowSetup) {
        ShowSetup();
        return;
    }
    TSetupfrm& dialog = TSetupfrm::Shared();
    dialog.LoadFrom(*this);
    CentreWindowOn(dialog, OwnerWindowOf(this));
    dialog.exec();
}

QImage TTModelSection2d::renderToImage() {
    return renderChartImage(this);
}

bool TTModelSection2d::event(QEvent* event) {
    // A gesture cut short by another window taking the focus ends where the mouse was last.
    if (event->type() == QEvent::WindowDeactivate && data_.Dragging) applyOutcome(EndGesture(data_));
    return QCustomPlot::event(event);
}

void TTModelSection2d::mouseMoveEvent(QMouseEvent* event) {
    // The chart goes first: dragging changes the axis ranges, and the cursor's position has to be
    // converted with the new ones.
    QCustomPlot::mouseMoveEvent(event);
    ChartMouseMove(event->pos(), event->buttons(), event->modifiers());
}

void TTModelSection2d::mousePressEvent(QMouseEvent* event) {
    const SuspendChartRepaint oneRepaint;
    // The cell under the press, as a move to this place would have found it.
    ChartMouseMove(event->pos());
    // A press that opened a menu is kept from the chart, so no axis drag begins under it.
    if (ChartMouseDown(event->button(), event->modifiers(), event->pos(), event->buttons())) {
        event->accept();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void TTModelSection2d::mouseReleaseEvent(QMouseEvent* event) {
    const SuspendChartRepaint oneRepaint;
    QCustomPlot::mouseReleaseEvent(event);
    // The position is updated before the gesture ends, so it ends where the button was released.
    ChartMouseMove(event->pos(), event->buttons(), event->modifiers());
    ChartMouseUp();
}

void TTModelSection2d::hideEvent(QHideEvent* event) {
    // A hidden widget may not receive the release that would end the gesture, so it is ended here.
    if (data_.Dragging) applyOutcome(EndGesture(data_));
    QCustomPlot::hideEvent(event);
}

void TTModelSection2d::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    // Equal scales depend on the plot's proportions; the picture follows at the next paint.
    if (!zoomAllowed() && (EqualScaleLeft || EqualScaleBottom)) fitAxes();
}

} // namespace qv
