// The electrode coordinate file of the mesh constructor: written and read by the main window,
// which knows the survey; a successful import shows the moved electrodes and rebuilds the mesh.
#include "meshui/ui/mesh_constructor_window.h"

#include <QMenu>

namespace qv {

void Tmshfrm::Exportcoordinates1Click() {
    if (!exportElectrodeCoords) return;
    const QString file = chooseCoordsSaveFile();
    if (!file.isEmpty()) exportElectrodeCoords(file);
}

void Tmshfrm::Importcoordinates1Click() {
    if (!importElectrodeCoords) return;
    const QString file = chooseCoordsFile();
    if (file.isEmpty() || !importElectrodeCoords(file)) return;
    drawElectrodes();
    SpeedButton1Click();
}

} // namespace qv
