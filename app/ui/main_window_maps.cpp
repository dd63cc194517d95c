// The map service on the main window: the "UTM zone" window made at start, the client made from
// the settings, and the elevations the mesh constructor's "Bing topography" asks for.
#include "app/ui/trip_main_form.h"

#include "layout/map_service.h"
#include "layout/ui/tutmfrm.h"
#include "meshui/ui/tmshfrm.h"

#include <QProgressDialog>

namespace qv {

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

    QProgressDialog progress("Elevations from the map service", "Cancel", 0, static_cast<int>(plan.size()),
                             mshfrm_.get());
    progress.setObjectName("MapProgress");
    progress.setWindowTitle("Bing topography");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, &progress, [&service] { service->cancel(); });
    service->progress = [&progress](int done, int) { progress.setValue(done); };
    progress.show();
    elevations = service->GetBingElevations(plan, zone);
    progress.close();
    if (!service->lastError().isEmpty()) {
        message = service->cancelled() ? QStringLiteral("The elevation request was cancelled.")
                                       : QStringLiteral("The elevation request failed: ") + service->lastError();
        return false;
    }
    return true;
}

} // namespace qv
