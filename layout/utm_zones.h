#pragma once

// The country list of the "UTM zone" window and the UTM zone of each country: the zone of its
// capital, negative for a capital south of the equator.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

/// One row of the country list: the country's capital and its geographic position.
struct CountryCapital {
    std::string_view country;
    std::string_view capital;
    double latitude;  ///< degrees, positive north
    double longitude; ///< degrees, positive east
};

/// The 170 countries of the window's list (items 1 to 170, after "Not available"), in list order.
const std::vector<CountryCapital>& CountryCapitals();

/// The signed UTM zone of a point: floor((lon + 180) / 6) + 1 (longitude brought into
/// [-180, 180) first), negative when the latitude is below 0.
std::int32_t UtmZoneOfPoint(double latitude, double longitude);

/// `UTMZoneTable`: the zone of every item of the country list, item 0 ("Not available") 30.
const std::vector<std::int32_t>& UTMZoneTable();

/// The item texts of the country list: "Not available" and the 170 countries.
std::vector<std::string_view> UtmCountryItems();

} // namespace qv
