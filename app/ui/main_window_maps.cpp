// The map service on the main window: the "UTM zone" window made at start, the client made from
// the settings, and the elevations the mesh constructor's "Bing topography" asks for.
#include "app/ui/main_window.h"

#include "app/ui/user_prompts.h"
#include "layout/map_service.h"
#include "layout/ui/utm_zone_dialog.h"
#include "meshui/ui/mesh_constructor_window.h"

#include <QProgressDialog>

namespace qv {

namespace {

/// A modal progress dialog over `parent` whose Cancel stops `service`'s requests; it shows while
/// the requests run in their local event loops.
class MapProgress {
public:
    MapProgress(MapService& service, const QString& title, int steps, QWidget* parent)
        : dialog_(QStringLiteral("Waiting for the map service"), QStringLiteral("Cancel"), 0, steps, parent) {
        dialog_.setObjectName("MapProgress");
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        QObject::connect(&dialog_, &QProgressDialog::canceled, &dialog_, [&service] { service.cancel(); });
        service.progress = [this](int done, int) { dialog_.setValue(done); };
        dialog_.show();
    }
    ~MapProgress() { dialog_.close(); }

private:
    QProgressDialog dialog_;
};

} // namespace

void TripMainForm::createMapWindows() {
    utmfrm_ = std::make_unique<Tutmfrm>(this);
    mshfrm_->fetchElevations = [this](const arofcomplexM& points, arofdoubleM& elevations, QString& message) {
        return FetchElevations(points, elevations, message);
    };
}

std::unique_ptr<MapService> TripMainForm::MakeMapService() const {
    return std::make_unique<MapService>(MapServiceSettings{settings_.MapServerAddress, settings_.MapServiceKey},
                                        options_.network);
}

bool TripMainForm::FetchElevations(const arofcomplexM& points, arofdoubleM& elevations, QString& message) {
    const std::unique_ptr<MapService> service = MakeMapService();
    if (!service->ready(&message)) return false;
    // A zone left at its start value would fetch another country's ground: the user confirms it.
    const std::int32_t zone = utmfrm_->ConfirmZone(appState_.project.UtmZone);
    if (zone != appState_.project.UtmZone) {
        appState_.project.UtmZone = zone;
        MarkProjectChanged();
    }
    arofcomplexM plan = points;
    if (utmfrm_->kilometres())
        for (complex& p : plan) p = {p.re * 1000.0, p.im * 1000.0};

    {
        MapProgress progress(*service, "Bing topography", static_cast<int>(plan.size()), mshfrm_.get());
        elevations = service->GetBingElevations(plan, zone);
    }
    if (!service->lastError().isEmpty()) {
        message = service->cancelled() ? QStringLiteral("The elevation request was cancelled.")
                                       : QStringLiteral("The elevation request failed: ") + service->lastError();
        return false;
    }
    return true;
}

QImage TripMainForm::FetchAerialPicture(double widthPx, double heightPx, std::int32_t zone, double x1, double y1,
                                       double x2, double y2, QString* why) {
    const std::unique_ptr<MapService> service = MakeMapService();
    if (!service->ready(why)) return {};
    QImage picture;
    {
        MapProgress progress(*service, "Load bingmap", 0, this);
        picture = service->GetBingAerialMap(widthPx, heightPx, zone, x1, y1, x2, y2);
    }
    if (picture.isNull() && why)
        *why = service->cancelled() ? QStringLiteral("The map request was cancelled.")
                                    : QStringLiteral("The map request failed: ") + service->lastError();
    return picture;
}

QString TripMainForm::SurveyGeographyText() {
    const std::unique_ptr<MapService> service = MakeMapService();
    QString why;
    if (!service->ready(&why)) {
        prompts_->showMessage(why);
        return {};
    }
    double x = 0.0, y = 0.0;
    int n = 0;
    for (const elec& e : appState_.survey.Electrodes) {
        if (e.remote != RemoteOrdinary) continue; // a remote electrode far off would move the centre
        x += e.x;
        y += e.y;
        ++n;
    }
    if (n < 2) return {};
    MapProgress progress(*service, "Geography info", 0, this);
    const QString text = service->GetBingLocationInfo(appState_.project.UtmZone, x / n, y / n);
    return service->cancelled() ? QString() : text;
}

} // namespace qv
