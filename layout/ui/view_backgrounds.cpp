/*
 * Loads, places and caches the pictures behind the model sections and the single plan picture of
 * the 3D view. A load asks the host or a dialog for the position, reads and perhaps bends the
 * picture, and only then writes the project record together with its cached copy. The project
 * keeps names and corners but no pixels, so the reload methods rebuild the pictures from the
 * files. Section pictures sit in a list parallel to the project's list and are matched by file
 * name; the plan picture is matched by a copy of its record. When the project's lists change
 * elsewhere, those matches are what stop an old picture from being shown.
 */
#include "layout/ui/view_backgrounds.h"

#include "charts/color.h"
#include "charts/section_background.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/rectangle_dialog.h"
#include "core/number_text.h"
#include "layout/background_placement.h"
#include "layout/ui/background_pictures.h"
#include "platform/file_names.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace qv {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

/// The fill colour of a bent plan picture when none is chosen.
constexpr TColor DefaultWarpFill = rgbColor(253, 253, 3);

std::uint32_t argbOf(TColor c) { return OpaqueRgb(colorRed(c), colorGreen(c), colorBlue(c)); }

// Only the name, the plane and the corners decide whether the plan picture still belongs to the
// record. A change of the hidden flag or of the transparent colour keeps it.
bool samePlanRecord(const bckg& a, const bckg& b) {
    return a.filename == b.filename && a.dir == b.dir && a.row == b.row && a.corners == b.corners;
}

} // namespace

ViewBackgrounds::ViewBackgrounds(ProjectSettings& project, const ModelState& model, const MeshState& mesh,
                                 TTModelSection2d& section, ViewBackgroundsHost host)
    : project_(project), model_(model), mesh_(mesh), section_(section), host_(std::move(host)) {}

// Without a host callback the message is dropped; callers still learn of the failure from the
// return value.
void ViewBackgrounds::report(const QString& text) const {
    if (host_.showMessage) host_.showMessage(text);
}

QString ViewBackgrounds::findFile(const std::string& name) const {
    const QString folder = host_.projectFolder ? host_.projectFolder() : QString();
    return fileNameFromNative(FindFileBeside(name, nativeFileName(folder)));
}

// Changes `picture` only on success, but writes the path it found into the entry. A caller that
// caches by name must therefore take the name after this call, not before.
bool ViewBackgrounds::readEntryPicture(bckg& entry, QImage& picture, bool quiet) {
    const QString path = findFile(entry.filename);
    if (path.isEmpty()) {
        if (!quiet) report(QStringLiteral("The picture %1 was not found.").arg(shownFileName(fileNameFromNative(entry.filename))));
        return false;
    }
    QString error;
    QImage read;
    if (!ReadBackgroundPicture(path, read, &error)) {
        if (!quiet) report(error);
        return false;
    }
    entry.filename = nativeFileName(path);
    // The stored upper corner already includes the relief added in LoadSectionFile, so the same
    // corners are passed here and the relief must not be added again.
    if (entry.followtopo) {
        arofdoubleM xs, zs;
        SectionSurfaceLine(model_.ModelNodes, entry.dir, entry.row, xs, zs);
        read = ToQImage(WarpSectionPicture(ToPixelPicture(read), entry.corner2.im, entry.corner1.im, entry.corner2.re,
                                           entry.corner1.re, xs, zs));
    }
    picture = std::move(read);
    return true;
}

bool ViewBackgrounds::LoadSectionFile(const QString& file) {
    const int dir = model_.PlaneDir, row = model_.PlaneRow;
    // Only the vertical planes 0 and 1 have a section background; other planes are refused before
    // anything is read.
    if (file.isEmpty() || (dir != 0 && dir != 1)) return false;
    const ChartAxisTicker& ticker = chartTicker(section_.yAxis);
    const double factor = ticker.LabelFactor, offset = ticker.LabelOffset;
    QString pictureFile = file;
    BackgroundRect rect;
    if (QFileInfo(file).suffix().toLower() == QLatin1String("sec")) {
        SecFile sec;
        std::string error;
        if (!ReadSecFile(nativeFileName(file), sec, &error)) {
            report(qtext(error));
            return false;
        }
        // The picture to load is the one named inside the description, and its rectangle replaces
        // the visible axis ranges as the proposal.
        pictureFile = fileNameFromNative(sec.picture);
        rect = RectFromSecFile(sec, factor, offset);
    } else {
        rect = RectFromAxes(section_.xAxis->range().lower, section_.xAxis->range().upper, section_.yAxis->range().lower,
                            section_.yAxis->range().upper, factor, offset);
    }
    // The picture is read first: one that cannot be read must not change the section.
    QImage picture;
    QString error;
    if (!ReadBackgroundPicture(pictureFile, picture, &error)) {
        report(error);
        return false;
    }

    Trectfrm form(&section_);
    // The order left, top, right, bottom is used both for filling the fields and for reading them
    // back into v[0] to v[3].
    QLineEdit* edits[4] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4};
    const double shown[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i) edits[i]->setText(qtext(FloatToTextDigits(shown[i], 0, 1)));
    form.abcSuperLabel2->setVisible(true);
    form.CheckBox2->setVisible(true);
    form.CheckBox2->setChecked(false);
    if (host_.execDialog)
        host_.execDialog(form);
    else
        form.exec();
    double v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = TextToFloatChecked(edits[i]->text().toStdString(), true, 0, 0);
        // A field that is no number would stretch the picture to 123456789: nothing happens.
        if (isNoValue(v[i])) {
            report(QStringLiteral("\"%1\" is not a number; the background was not changed.").arg(edits[i]->text()));
            return false;
        }
    }
    complex c1, c2;
    CornersFromRect({v[0], v[1], v[2], v[3]}, factor, offset, c1, c2);
    bckg entry;
    entry.dir = dir;
    entry.row = row;
    entry.filename = nativeFileName(pictureFile);
    entry.followtopo = form.CheckBox2->isChecked();
    if (entry.followtopo) {
        arofdoubleM xs, zs;
        SectionSurfaceLine(model_.ModelNodes, dir, row, xs, zs);
        // The top is raised by the relief before bending, so that there is room for the surface to
        // rise and fall. The raised corner goes into the record, which lets readEntryPicture
        // repeat the same bend from the stored values.
        c2.im += SurfaceRelief(zs);
        picture = ToQImage(WarpSectionPicture(ToPixelPicture(picture), c2.im, c1.im, c2.re, c1.re, xs, zs));
    }
    entry.corner1 = c1;
    entry.corner2 = c2;
    entry.hidden = false;
    entry.transparentcolor = -1;
    // Storing can lengthen the project's list, so the cache is resized afterwards and before
    // `index` is used. Name and picture are cached together; ShowPlaneBackground then finds a
    // match and uses the picture as already bent instead of reading the file again.
    const std::size_t index = StoreSectionBackground(project_.Backgrounds, entry);
    sections_.resize(project_.Backgrounds.size());
    sections_[index] = {entry.filename, picture};
    ShowPlaneBackground();
    if (host_.projectChanged) host_.projectChanged();
    return true;
}

// Brings the chart in line with the record of the current plane. A missing record, a hidden one
// and an unreadable file all end the same way, with a null picture and the image item switched
// off.
void ViewBackgrounds::ShowPlaneBackground() {
    ModelSectionData& data = section_.data();
    data.Transparency = 0;
    ChartImageItem& tool = *section_.BackgroundTool;
    const int index = PlaneBackgroundIndex(project_.Backgrounds, model_.PlaneDir, model_.PlaneRow);
    QImage picture;
    if (index >= 0 && !project_.Backgrounds[index].hidden) {
        sections_.resize(project_.Backgrounds.size());
        bckg& entry = project_.Backgrounds[index];
        Cached& cached = sections_[index];
        // A record that changed under the picture (a project read, a list rebuilt) is read again.
        if (cached.picture.isNull() || cached.filename != entry.filename) {
            // The slot is emptied first, so after a failed read it holds neither name nor picture
            // and the next call tries the file again. The name is copied after the read because
            // readEntryPicture may have replaced it with the path it found.
            cached = {};
            if (readEntryPicture(entry, cached.picture, true)) cached.filename = entry.filename;
        }
        picture = cached.picture;
    }
    if (picture.isNull()) {
        tool.setVisible(false);
        tool.bitmap = QImage();
        tool.showBitmap = false;
    } else {
        const bckg& entry = project_.Backgrounds[index];
        section_.BackgroundSeries->clear();
        section_.BackgroundSeries->addPoint(entry.corner1.re, entry.corner1.im);
        section_.BackgroundSeries->addPoint(entry.corner2.re, entry.corner2.im);
        tool.corner1->setCoords(entry.corner1.re, entry.corner1.im);
        tool.corner2->setCoords(entry.corner2.re, entry.corner2.im);
        tool.bitmap = picture;
        tool.showBitmap = true;
        data.Transparency = 50;
        tool.setVisible(true);
    }
    section_.ClearImage();
}

// Both lists are emptied together to stay parallel. The chart is not touched here;
// ShowPlaneBackground takes the picture off it.
void ViewBackgrounds::ClearBackgrounds() {
    project_.Backgrounds.clear();
    sections_.clear();
}

// Starts from empty slots, so a file changed on disk under the same name is read again, which
// ShowPlaneBackground alone would not do. Entries that cannot be read keep an empty slot and give
// no message.
void ViewBackgrounds::ReloadBackgrounds() {
    sections_.assign(project_.Backgrounds.size(), Cached{});
    for (std::size_t i = 0; i < project_.Backgrounds.size(); ++i) {
        bckg& entry = project_.Backgrounds[i];
        if (readEntryPicture(entry, sections_[i].picture, true)) sections_[i].filename = entry.filename;
    }
    ShowPlaneBackground();
}

bool ViewBackgrounds::ReloadXYBackground() {
    // The old picture is dropped first, so planPicture returns null after any of the early exits
    // below. A record without a file name, such as that of an aerial map, stops here.
    planPicture_ = QImage();
    bckg& xy = project_.XYBackground;
    if (xy.filename.empty()) return false;
    const QString path = findFile(xy.filename);
    QImage picture;
    if (path.isEmpty() || !ReadBackgroundPicture(path, picture, nullptr)) return false;
    xy.filename = nativeFileName(path);
    if (xy.warped) {
        const SurfaceProfile profile = PlanSurfaceProfile(xy.corners[0], xy.corners[1], mesh_.ExtendedMeshNodes);
        // The corners already span the relief: the picture's own height is what is left of it.
        const double relief = SurfaceRelief(profile.z);
        const double span = std::abs(xy.corners[3].z - xy.corners[0].z);
        // With corners spanning 130 and a relief of 30, the picture itself is 100 high. If the
        // span does not exceed the relief, the whole span is taken, which avoids a zero or
        // negative height.
        const double height = span > relief ? span - relief : span;
        picture = ToQImage(WarpPictureToProfile(ToPixelPicture(picture), profile.distances, argbOf(xy.transparentcolor),
                                                height, 0.0, profile.distances.back(), profile.distances.front(),
                                                profile.z));
    }
    planPicture_ = picture;
    // The record is copied after its name was replaced by the path found; an earlier copy could
    // differ from the project's record and planPicture would then return null.
    planRecord_ = xy;
    return true;
}

bool ViewBackgrounds::OpenBackground() {
    const QString file = host_.openFile ? host_.openFile(QStringLiteral("Load background"),
                                                         QStringLiteral("Background files (*.sgy *.bmp *.png)"))
                                        : QString();
    if (file.isEmpty()) return false;
    const bool loaded = LoadXYBackground(file);
    // LoadXYBackground does not redraw the 3D view itself, so a caller using it directly has to do
    // so.
    if (loaded && host_.redraw3D) host_.redraw3D();
    return loaded;
}

// Nothing in the project changes until the corners are confirmed, all twelve fields are numbers
// and the picture is read; any failure before that leaves the previous plan picture in place. A
// plane direction outside 0 to 2 is treated as 2.
bool ViewBackgrounds::LoadXYBackground(const QString& file) {
    const int dir = model_.PlaneDir >= 0 && model_.PlaneDir <= 2 ? model_.PlaneDir : 2;
    const auto proposed = ProposePlanCorners(model_.ModelNodes, dir, model_.PlaneRow);
    if (!proposed) {
        report(QStringLiteral("Build a mesh first"));
        return false;
    }
    PlanCornersDialog dialog;
    for (int q = 0; q < 4; ++q) {
        const float3d& c = (*proposed)[q];
        dialog.fields[3 * q] = qtext(FloatToTextDigits(c.x, 2, 1));
        dialog.fields[3 * q + 1] = qtext(FloatToTextDigits(c.y, 2, 1));
        dialog.fields[3 * q + 2] = qtext(FloatToTextDigits(c.z, 2, 1));
    }
    const bool vertical = dir == 0 || dir == 1;
    dialog.offerTopography = vertical;
    if (!host_.askCorners || !host_.askCorners(dialog)) return false;
    std::array<float3d, 4> corners{};
    for (int i = 0; i < 12; ++i) {
        const double v = TextToFloatChecked(dialog.fields[i].toStdString(), true, 0, 0);
        if (isNoValue(v)) {
            report(QStringLiteral("\"%1\" is not a number; the background was not changed.").arg(dialog.fields[i]));
            return false;
        }
        // Field i belongs to corner i / 3 and coordinate i % 3, and the third coordinate is stored
        // with its sign reversed. Field 5 is thus the z of corner 1, and an entry of 25 is stored
        // as -25.
        float3d& c = corners[i / 3];
        (i % 3 == 0 ? c.x : i % 3 == 1 ? c.y : c.z) = i % 3 == 2 ? -v : v;
    }
    QImage picture;
    QString error;
    if (!ReadBackgroundPicture(file, picture, &error)) {
        report(error);
        return false;
    }
    bckg& xy = project_.XYBackground;
    const TColor chosen = rgbColor(dialog.color.red(), dialog.color.green(), dialog.color.blue());
    xy.warped = false;
    if (vertical && dialog.insertTopography) {
        const SurfaceProfile profile = PlanSurfaceProfile(corners[0], corners[1], mesh_.ExtendedMeshNodes);
        const TColor fill = dialog.transparent ? chosen : DefaultWarpFill;
        // The fitting has to come before the bend, which needs the height it returns, and before
        // the corners are stored below.
        const double height = FitCornersToProfile(corners, profile);
        picture = ToQImage(WarpPictureToProfile(ToPixelPicture(picture), profile.distances, argbOf(fill), height, 0.0,
                                                profile.distances.back(), profile.distances.front(), profile.z));
        xy.warped = true;
        // The fill is kept as the transparent colour even when none was chosen, since
        // ReloadXYBackground takes its fill from there. Without a bend, -1 marks that no colour is
        // transparent.
        xy.transparentcolor = fill;
    } else {
        xy.transparentcolor = dialog.transparent ? chosen : -1;
    }
    xy.corners = corners;
    xy.dir = dir;
    xy.row = model_.PlaneRow;
    xy.filename = nativeFileName(file);
    xy.hidden = false;
    planPicture_ = picture;
    planRecord_ = xy;
    if (host_.projectChanged) host_.projectChanged();
    return true;
}

bool ViewBackgrounds::LoadAerialMapBackground() {
    std::int32_t zone = project_.UtmZone;
    // The zone window comes first, so a refusal there means that neither the chart range nor the
    // map service is asked.
    if (!host_.confirmUtmZone || !host_.confirmUtmZone(zone) || !host_.chartPlanRange || !host_.aerialMap) return false;
    const ChartPlanRange r = host_.chartPlanRange();
    QString why;
    const QImage picture = host_.aerialMap(r.widthPx, r.heightPx, zone, r.xMin, r.yMin, r.xMax, r.yMax, &why);
    if (picture.isNull()) {
        report(why.isEmpty() ? QStringLiteral("The map service sent no picture.") : why);
        return false;
    }
    bckg& xy = project_.XYBackground;
    // The corners go round the rectangle from (xMin, yMax), all at the height zMax, so the picture
    // lies flat.
    xy.corners = {float3d{r.xMin, r.yMax, r.zMax, 0.0, 0}, float3d{r.xMax, r.yMax, r.zMax, 0.0, 0},
                  float3d{r.xMax, r.yMin, r.zMax, 0.0, 0}, float3d{r.xMin, r.yMin, r.zMax, 0.0, 0}};
    xy.dir = 2;
    const arararoffloat3dM& nodes = model_.ModelNodes;
    // The row is the last index of the first node column, for example 11 for 12 nodes, or 0 while
    // there is no model.
    xy.row = nodes.empty() || nodes[0].empty() ? 0 : static_cast<std::int32_t>(nodes[0][0].size()) - 1;
    // The picture came from the service and has no file. The empty name makes ReloadXYBackground
    // return false, so the picture lasts only as long as it is held in memory.
    xy.filename.clear();
    xy.hidden = false;
    planPicture_ = picture;
    planRecord_ = xy;
    if (host_.projectChanged) host_.projectChanged();
    if (host_.redraw3D) host_.redraw3D();
    return true;
}

void ViewBackgrounds::ClearXYBackground() {
    project_.XYBackground.filename.clear();
    planPicture_ = QImage();
    planRecord_ = bckg{};
}

QImage ViewBackgrounds::planPicture() const {
    // A project read replaces the record without touching the picture held here. The comparison
    // then hides the old picture until ReloadXYBackground has made a new one.
    if (planPicture_.isNull() || !samePlanRecord(planRecord_, project_.XYBackground)) return {};
    return planPicture_;
}

QImage ViewBackgrounds::sectionPicture(std::size_t index) const {
    // The cache is resized only when it is used, so its length can differ from the project's list
    // and both bounds are checked. A slot whose read failed has an empty name, does not match its
    // entry and yields null.
    if (index >= sections_.size() || index >= project_.Backgrounds.size() ||
        sections_[index].filename != project_.Backgrounds[index].filename)
        return {};
    return sections_[index].picture;
}

} // namespace qv
