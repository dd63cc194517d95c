/*
 * Inverts the UTM projection by series: the false offsets come off first, the distance along the
 * meridian gives a footpoint latitude, and corrections in powers of the scaled distance from the
 * central meridian then yield latitude and longitude.
 */
#include "layout/utm.h"

#include <cmath>
#include <cstdlib>

namespace qv {

complex UTMToLatLon(std::int32_t zone, double northing, double easting) {
    constexpr double a = 6378137.0;
    constexpr double oneMinusE2 = 0.99330562;
    constexpr double e2 = 0.00669438;
    constexpr double ep2 = 0.006739496752268451; // e'^2 = e^2 / (1 - e^2)
    constexpr double k0 = 0.9996;
    constexpr double rectifyingRadius = 6367449.145945056; // a (1 - e^2/4 - 3e^4/64 - 5e^6/256)
    constexpr double aOneMinusE2 = 6335439.32722994;       // a (1 - e^2)
    constexpr double deg = 180.0 / M_PI;

    const double x = easting - 500000.0;
    const double y = zone < 0 ? northing - 10000000.0 : northing;
    // Zones are 6 degrees wide and counted from -180, so the central meridian lies 3 degrees into
    // its band: zone 31 or -31 gives 30 * 6 - 180 + 3 = 3.
    const double lon0 = (std::abs(zone) - 1) * 6.0 - 180.0 + 3.0;

    // Angle in radians that the unscaled meridian distance spans on a sphere of the rectifying
    // radius; the sine terms below turn it into the footpoint latitude phi1.
    const double mu = y / k0 / rectifyingRadius;
    const double s = std::sqrt(oneMinusE2);
    const double e1 = (1.0 - s) / (1.0 + s);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
                        (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
                        (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu);

    const double sin1 = std::sin(phi1), cos1 = std::cos(phi1), tan1 = std::tan(phi1);
    const double w = 1.0 - e2 * sin1 * sin1;
    const double N1 = a / std::sqrt(w);
    const double T1 = tan1 * tan1;
    const double C1 = ep2 * cos1 * cos1;
    const double R1 = aOneMinusE2 / std::pow(w, 1.5);
    const double D = x / (N1 * k0);
    const double D2 = D * D, D3 = D2 * D, D4 = D3 * D, D5 = D4 * D, D6 = D5 * D;

    const double phi = phi1 - (N1 * tan1 / R1) *
                                  (D2 / 2.0 - (5.0 + 3.0 * T1 + 10.0 * C1 - 4.0 * C1 * C1 - 9.0 * ep2) * D4 / 24.0 +
                                   (61.0 + 90.0 * T1 + 298.0 * C1 + 45.0 * T1 * T1 - 252.0 * ep2 - 3.0 * C1 * C1) * D6 /
                                       720.0);
    const double dlon = (D - (1.0 + 2.0 * T1 + C1) * D3 / 6.0 +
                         (5.0 - 2.0 * C1 + 28.0 * T1 - 3.0 * C1 * C1 + 8.0 * ep2 + 24.0 * T1 * T1) * D5 / 120.0) /
                        cos1;
    // The wrap below turns 181 into -179. Values that are not finite or reach 1e4 degrees skip it
    // and stay recognisable as out of zone.
    double lon = lon0 + dlon * deg;
    // Zone 60 east of its band (or zone 1 west of it) runs past the date line.
    if (std::isfinite(lon) && std::fabs(lon) < 1e4) lon -= 360.0 * std::floor((lon + 180.0) / 360.0);
    return {phi * deg, lon};
}

} // namespace qv
