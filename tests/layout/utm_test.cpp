// Guards the plan-to-geographic conversion: the worked points of the conversion's description, a
// reference table made by PROJ (an independent implementation of the exact transverse Mercator),
// the longitude wrap past the date line, and the zone of a point.
#include "layout/utm.h"
#include "layout/utm_zones.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(UTMToLatLon, WorkedPoints) {
    struct Case {
        int zone;
        double easting, northing, lat, lon, tolerance;
    };
    const Case cases[] = {
        {30, 500000, 0, 0.0, -3.0, 1e-9},
        {-30, 500000, 10000000, 0.0, -3.0, 1e-9},
        {32, 600000, 5000000, 45.14639, 10.27203, 5e-6},
        {-33, 300000, 6000000, -36.12410, 12.77761, 5e-6},
    };
    for (const Case& c : cases) {
        const complex ll = UTMToLatLon(c.zone, c.northing, c.easting);
        EXPECT_NEAR(ll.re, c.lat, c.tolerance) << c.zone << " " << c.easting << " " << c.northing;
        EXPECT_NEAR(ll.im, c.lon, c.tolerance) << c.zone << " " << c.easting << " " << c.northing;
    }
}

// Made with PROJ 9.1.1 (Debian proj-bin), one line per row, e.g. for zone 32 north and -33 south:
//   echo "471607.105 4836897.399" | cs2cs -f %.9f +proj=utm +zone=32 +datum=WGS84 +to +proj=longlat +datum=WGS84
//   echo "456495.497 7099368.726" | cs2cs -f %.9f +proj=utm +zone=33 +south +datum=WGS84 +to +proj=longlat +datum=WGS84
// Eastings within 300 km of the central meridian, latitudes up to 60 degrees.
struct Reference {
    int zone;
    double easting, northing, lat, lon;
};
const Reference ProjTable[] = {
    {1, 212509.751, 5329102.386, 48.050368328, 179.141946371},
    {1, 200241.665, 4169477.203, 37.623562129, 179.603593508},
    {1, 591412.975, 2424016.448, 21.918019225, -176.114927621},
    {7, 545697.190, 5501818.700, 49.667169798, -140.366727424},
    {7, 683660.724, 5913606.223, 53.339679693, -138.241300562},
    {7, 508483.436, 4665642.864, 42.142857831, -140.897334899},
    {18, 310678.881, 4691376.145, 42.351616582, -77.298640583},
    {18, 529547.595, 21028.694, 0.190251127, -74.734462726},
    {18, 496754.233, 5037838.601, 45.494070566, -75.041540500},
    {30, 423130.978, 1384274.980, 12.521056099, -3.707504808},
    {30, 636343.873, 5004491.822, 45.180724903, -1.264618227},
    {30, 341655.467, 3373089.473, 30.479619597, -4.649645368},
    {32, 471607.105, 4836897.399, 43.684546725, 8.647720769},
    {32, 540676.876, 1180315.908, 10.677234225, 9.371948131},
    {32, 424300.120, 6246200.761, 56.354422772, 7.774964511},
    {33, 428281.425, 3250794.027, 29.384327747, 14.260929311},
    {33, 636862.613, 565752.213, 5.117211150, 16.234743977},
    {33, 334243.567, 4816487.929, 43.482944299, 12.950284584},
    {43, 745945.436, 1204767.556, 10.890344803, 77.249975174},
    {43, 743241.077, 1839697.253, 16.627172583, 77.280203485},
    {43, 524152.297, 4595043.154, 41.506652070, 75.289407555},
    {50, 498613.601, 531756.288, 4.810852461, 116.987497028},
    {50, 446771.604, 1237261.830, 11.192079346, 116.512443185},
    {50, 788201.759, 917544.118, 8.292140260, 119.616299496},
    {55, 577077.754, 1162782.484, 10.518096665, 147.704420828},
    {55, 609587.891, 2021246.895, 18.277937472, 148.036780349},
    {55, 302859.231, 527211.860, 4.767440814, 145.222519159},
    {60, 497631.807, 2372837.313, 21.458000146, 176.977142863},
    {60, 416262.156, 2045231.573, 18.495866303, 176.206768872},
    {60, 450174.121, 2782560.564, 25.158235937, 176.505601927},
    {-2, 517514.972, 7405551.033, -23.459958584, -170.828505025},
    {-2, 621471.790, 9897114.203, -0.930669182, -169.908287103},
    {-2, 244919.637, 7376848.617, -23.699089976, -173.501566452},
    {-23, 242914.328, 7625884.627, -21.451152246, -47.480631526},
    {-23, 625221.834, 6322643.478, -33.227893521, -43.656106326},
    {-23, 545295.215, 3485851.440, -58.764989013, -44.216921281},
    {-33, 456495.497, 7099368.726, -26.224608581, 14.564463596},
    {-33, 265249.869, 6647389.311, -30.282493442, 12.559459115},
    {-33, 598265.165, 8004001.116, -18.050314617, 15.928463499},
    {-48, 633135.401, 4501118.947, -49.627798672, 106.843550495},
    {-48, 438679.240, 6795921.716, -28.963260403, 104.370652163},
    {-48, 742531.100, 6744767.391, -29.402987055, 107.499398235},
    {-55, 686789.796, 9739153.715, -2.358924923, 148.679805403},
    {-55, 559115.740, 6764393.916, -29.247912758, 147.608389585},
    {-55, 393526.888, 9153404.586, -7.657876511, 146.034644268},
    {-60, 780714.404, 9428455.976, -5.165742406, 179.532112012},
    {-60, 427376.376, 3904255.110, -55.003270734, 175.864579918},
    {-60, 211301.667, 4424765.496, -50.258579148, 172.949295038},
};

TEST(UTMToLatLon, AgreesWithProjWithinAMicrodegree) {
    for (const Reference& r : ProjTable) {
        const complex ll = UTMToLatLon(r.zone, r.northing, r.easting);
        EXPECT_NEAR(ll.re, r.lat, 1e-6) << r.zone << " " << r.easting << " " << r.northing;
        EXPECT_NEAR(ll.im, r.lon, 1e-6) << r.zone << " " << r.easting << " " << r.northing;
    }
}

// Zone 60 east of its band once gave 183.6 degrees: the longitude comes back into [-180, 180).
TEST(UTMToLatLon, LongitudePastTheDateLineWraps) {
    // cs2cs +proj=utm +zone=60 ... for 834000 1000000 gives -179.962339 (183.6 less 360 near 9 N).
    const complex east = UTMToLatLon(60, 1000000, 834000);
    EXPECT_GE(east.im, -180.0);
    EXPECT_LT(east.im, 180.0);
    EXPECT_NEAR(east.im, -179.962339, 1e-5);
    const complex west = UTMToLatLon(1, 1000000, 166000);
    EXPECT_NEAR(west.im, 179.962339, 1e-5);
    // Coordinates that are no UTM of the zone stay beyond the map requests' 10000-degree test.
    const complex absurd = UTMToLatLon(30, 5e7, 5e7);
    EXPECT_GT(std::max(std::fabs(absurd.re), std::fabs(absurd.im)), 10000.0);
}

TEST(UtmZones, ZoneOfAPointAndTheCountryTable) {
    EXPECT_EQ(UtmZoneOfPoint(51.5, -0.13), 30);
    EXPECT_EQ(UtmZoneOfPoint(-13.8, -171.8), -2);
    EXPECT_EQ(UtmZoneOfPoint(0.0, -180.0), 1);  // the equator counts north
    EXPECT_EQ(UtmZoneOfPoint(10.0, 179.99), 60);
    EXPECT_EQ(UtmZoneOfPoint(10.0, 180.0), 1); // the date line is the west edge of zone 1
    EXPECT_EQ(UTMZoneTable().size(), 171u);
    EXPECT_EQ(UtmCountryItems().size(), 171u);
    EXPECT_EQ(UTMZoneTable()[0], 30);
    const std::pair<const char*, int> telling[] = {
        {"Albania", 34}, {"Australia", -55}, {"Brazil", -23},      {"Canada", 18},        {"China", 50},
        {"India", 43},   {"Indonesia", -48}, {"New Zealand", -60}, {"Russia", 37},        {"Samoa", -2},
        {"United Kingdom", 30}, {"United States", 18}};
    const auto items = UtmCountryItems();
    for (const auto& [country, zone] : telling) {
        const auto at = std::find(items.begin(), items.end(), std::string_view(country));
        ASSERT_NE(at, items.end()) << country;
        EXPECT_EQ(UTMZoneTable()[static_cast<std::size_t>(at - items.begin())], zone) << country;
    }
    for (std::int32_t z : UTMZoneTable()) {
        EXPECT_GE(std::abs(z), 1);
        EXPECT_LE(std::abs(z), 60);
    }
}

} // namespace
} // namespace qv
