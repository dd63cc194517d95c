#include "layout/map_service.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "core/whole_number.h"
#include "layout/utm.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

/// The text of the first element named `tag`; false when it is missing or the answer does not
/// parse as XML.
bool elementText(const QByteArray& text, const QString& tag, QString& out) {
    QXmlStreamReader xml(text);
    bool found = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!found && xml.isStartElement() && xml.name() == tag) {
            out = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            found = true;
        }
    }
    return found && !xml.hasError();
}

double tagNumber(const QByteArray& text, const QString& tag, bool withMinus) {
    QString raw;
    if (!elementText(text, tag, raw)) return NoValue;
    std::string kept;
    for (const QChar c : raw.left(21)) {
        const char a = c.toLatin1();
        if ((a >= '0' && a <= '9') || a == ',' || a == '.' || (withMinus && a == '-')) kept += a;
        else if (c.isSpace()) kept += ' '; // "1 2" is two numbers, not 12
    }
    const arofdoubleM numbers = ParseDoubles(kept, 0);
    return numbers.size() == 1 ? numbers[0] : NoValue;
}

/// Latitude and longitude in the form of the service's addresses.
QString degrees(double v) { return QString::fromStdString(FloatToTextDigits(v, 6, 1)); }
QString latLon(const complex& p) { return degrees(p.re) + "," + degrees(p.im); }

/// Coordinates that are not UTM of the chosen zone convert to absurd degrees.
bool convertible(const complex& latLon) { return std::max(std::fabs(latLon.re), std::fabs(latLon.im)) <= 10000.0; }

const QRegularExpression KeyCharacters(QStringLiteral("^[A-Za-z0-9_-]+$"));

} // namespace

double XmlTagNumber(const QByteArray& text, const QString& tag) { return tagNumber(text, tag, true); }

double XmlTagNumberUnsigned(const QByteArray& text, const QString& tag) { return tagNumber(text, tag, false); }

QString XmlTagText(const QByteArray& text, const QString& tag) {
    QString raw;
    if (!elementText(text, tag, raw)) return {};
    return raw.left(200);
}

bool ParseElevations(const QByteArray& text, arofdoubleM& values) {
    values.clear();
    QXmlStreamReader xml(text);
    int depth = 0; // inside the first "Elevations": 1 at its level, 2 inside one value
    bool found = false;
    QString value;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (depth == 0 && !found && xml.name() == QLatin1String("Elevations")) {
                found = true;
                depth = 1;
            } else if (depth >= 1) {
                if (depth == 1) value.clear();
                ++depth;
            }
        } else if (xml.isCharacters() && depth == 2) {
            value += xml.text();
        } else if (xml.isEndElement() && depth >= 1) {
            if (depth == 2) {
                const double v = TextToFloatChecked(value.trimmed().toStdString(), true, -12000.0, 9000.0);
                values.push_back(v);
            }
            --depth;
        }
    }
    if (xml.hasError() || !found) {
        values.clear();
        return false;
    }
    return true;
}

std::array<int, 2> AerialPictureSize(double widthPx, double heightPx) {
    const double l = std::round(std::max(1.5 * widthPx, 1.5 * heightPx));
    if (l <= 0.0) return {0, 0};
    if (l <= 1024.0)
        return {static_cast<int>(std::round(1.5 * widthPx)), static_cast<int>(std::round(1.5 * heightPx))};
    return {static_cast<int>(std::floor(1.5 * widthPx / l * 1024.0)),
            static_cast<int>(std::floor(1.5 * heightPx / l * 1024.0))};
}

MapService::MapService(MapServiceSettings settings, QNetworkAccessManager* manager)
    : settings_(std::move(settings)), manager_(manager), session_(std::make_unique<WebSession>(manager)) {}

MapService::~MapService() = default;

bool MapService::ready(QString* why) const {
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (settings_.baseUrl.trimmed().isEmpty() || settings_.key.isEmpty())
        return refuse(QStringLiteral("No map service is set: give its address and your key with \"Bing maps "
                                     "api_key\" in the Help menu."));
    if (!KeyCharacters.match(settings_.key).hasMatch())
        return refuse(QStringLiteral("The map key may hold only letters, digits, \"_\" and \"-\"."));
    const QUrl base(settings_.baseUrl.trimmed());
    QString reason;
    if (!WebAddressAllowed(base, &reason)) return refuse(QStringLiteral("Map server address: ") + reason + ".");
    if (base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty())
        return refuse(QStringLiteral("The map server address must not hold a query, a fragment or a user name."));
    return true;
}

QUrl MapService::serviceUrl(const QString& path, const QUrlQuery& query) const {
    QUrl url(settings_.baseUrl.trimmed());
    QString base = url.path();
    while (base.endsWith('/')) base.chop(1);
    url.setPath(base + path);
    QUrlQuery q = query;
    q.addQueryItem(QStringLiteral("key"), settings_.key);
    url.setQuery(q);
    return url;
}

bool MapService::begin() {
    error_.clear();
    session_->reset();
    session_->limits = limits;
    QString why;
    if (!ready(&why)) {
        error_ = why;
        return false;
    }
    return true;
}

bool MapService::fetch(const QUrl& url, QByteArray& answer) {
    if (session_->get(url, answer)) return true;
    error_ = session_->lastError();
    return false;
}

bool MapService::WebGetToStream(const QUrl& url, QByteArray& stream) { return fetch(url, stream); }

void MapService::OpenMapSession() { sessionStream_.clear(); }

bool MapService::WebGetSession(const QUrl& url) { return fetch(url, sessionStream_); }

void MapService::CloseMapSession() { sessionStream_.clear(); }

void MapService::cancel() { session_->cancel(); }

bool MapService::cancelled() const { return session_->cancelled(); }

QUrl MapService::elevationUrl(const arofcomplexM& latLonPoints, std::size_t first, std::size_t count) const {
    QStringList pairs;
    for (std::size_t k = first; k < first + count; ++k) pairs << latLon(latLonPoints[k]);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("points"), pairs.join(','));
    q.addQueryItem(QStringLiteral("mapMetadata"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("o"), QStringLiteral("xml"));
    return serviceUrl(QStringLiteral("/REST/v1/Elevation/List"), q);
}

namespace {

arofcomplexM toLatLon(const arofcomplexM& points, std::int32_t zone) {
    arofcomplexM out;
    out.reserve(points.size());
    for (const complex& p : points) out.push_back(UTMToLatLon(zone, p.im, p.re));
    return out;
}

} // namespace

arofdoubleM MapService::GetBingElevationList(const arofcomplexM& points, std::int32_t zone) {
    if (!begin() || points.empty()) return {};
    const arofcomplexM ll = toLatLon(points, zone);
    if (!convertible(ll[0])) {
        error_ = QStringLiteral("The coordinates are not UTM of zone %1.").arg(zone);
        return {};
    }
    QByteArray answer;
    if (!fetch(elevationUrl(ll, 0, ll.size()), answer)) return {};
    arofdoubleM values;
    if (!ParseElevations(answer, values)) {
        error_ = QStringLiteral("The map service's answer holds no elevations.");
        return {};
    }
    values.resize(points.size(), NoValue);
    return values;
}

arofdoubleM MapService::GetBingElevations(const arofcomplexM& points, std::int32_t zone) {
    arofdoubleM result(points.size(), NoValue);
    if (!begin() || points.empty()) return result;
    OpenMapSession();
    const arofcomplexM ll = toLatLon(points, zone);
    if (!convertible(ll[0])) {
        error_ = QStringLiteral("The coordinates are not UTM of zone %1.").arg(zone);
        CloseMapSession();
        return result;
    }
    constexpr std::size_t Batch = 50;
    constexpr int Tries = 10;
    for (std::size_t first = 0; first < points.size(); first += Batch) {
        const std::size_t count = std::min(Batch, points.size() - first);
        const QUrl url = elevationUrl(ll, first, count);
        arofdoubleM values;
        bool got = false;
        for (int attempt = 0; attempt < Tries && !got; ++attempt) {
            if (WebGetSession(url)) {
                got = ParseElevations(sessionStream_, values);
                if (!got) error_ = QStringLiteral("The map service's answer holds no elevations.");
            }
            // A cancel or a silent server is not worth nine more waits.
            if (session_->cancelled() || session_->timedOut()) break;
        }
        if (!got) {
            CloseMapSession();
            return result;
        }
        for (std::size_t k = 0; k < count && k < values.size(); ++k) result[first + k] = values[k];
        if (progress) progress(static_cast<int>(first + count), static_cast<int>(points.size()));
    }
    error_.clear();
    CloseMapSession();
    return result;
}

QString MapService::GetBingLocationInfo(std::int32_t zone, double easting, double northing) {
    const complex ll = UTMToLatLon(zone, northing, easting);
    if (!convertible(ll)) return {};
    const arofdoubleM elevation = GetBingElevationList({{easting, northing}}, zone);
    if (!begin()) return {};
    QString place;
    QByteArray answer;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("o"), QStringLiteral("xml"));
    if (fetch(serviceUrl(QStringLiteral("/REST/v1/Locations/") + latLon(ll), q), answer)) {
        place = XmlTagText(answer, QStringLiteral("FormattedAddress"));
        if (place.isEmpty()) place = XmlTagText(answer, QStringLiteral("Name"));
    }
    QString text = place + " Lat/Lon: " + QString::fromStdString(FloatToTextDigits(ll.re, 2, 0)) + "," +
                   QString::fromStdString(FloatToTextDigits(ll.im, 2, 0));
    if (!elevation.empty() && elevation[0] != NoValue)
        text += " Elev: " + QString::fromStdString(FloatToTextDigits(elevation[0], 1, 0));
    return text;
}

QImage MapService::GetBingAerialMap(double widthPx, double heightPx, std::int32_t zone, double xLeft, double yTop,
                                    double xRight, double yBottom) {
    const auto [r, s] = AerialPictureSize(widthPx, heightPx);
    if (r <= 0 || s <= 0 || !begin()) return {};
    const complex c1 = UTMToLatLon(zone, yTop, xLeft);
    const complex c2 = UTMToLatLon(zone, yBottom, xRight);
    if (!convertible(c1)) {
        error_ = QStringLiteral("The coordinates are not UTM of zone %1.").arg(zone);
        return {};
    }
    const double latMin = std::min(c1.re, c2.re), latMax = std::max(c1.re, c2.re);
    const double lonMin = std::min(c1.im, c2.im), lonMax = std::max(c1.im, c2.im);
    const QString area = degrees(latMin) + "," + degrees(lonMin) + "," + degrees(latMax) + "," + degrees(lonMax);
    const QString size = QString::number(r) + "," + QString::number(s);
    const QString mapPath = QStringLiteral("/REST/v1/Imagery/Map/Aerial");

    double south = NoValue, west = NoValue, north = NoValue, east = NoValue;
    auto metadata = [&](int zoomLevel, int& zoomOut) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("mapArea"), area);
        q.addQueryItem(QStringLiteral("mapSize"), size);
        if (zoomLevel >= 0) q.addQueryItem(QStringLiteral("zl"), QString::number(zoomLevel));
        q.addQueryItem(QStringLiteral("mapMetadata"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("o"), QStringLiteral("xml"));
        QByteArray answer;
        if (!fetch(serviceUrl(mapPath, q), answer)) return false;
        south = XmlTagNumber(answer, QStringLiteral("SouthLatitude"));
        west = XmlTagNumber(answer, QStringLiteral("WestLongitude"));
        north = XmlTagNumber(answer, QStringLiteral("NorthLatitude"));
        east = XmlTagNumber(answer, QStringLiteral("EastLongitude"));
        const double z = XmlTagNumber(answer, QStringLiteral("Zoom"));
        // A zoom the service cannot mean (beyond any int, not a number) counts as none given.
        zoomOut = z == NoValue || !isWithin(z, -1e9, 1e9) ? 123456789 : static_cast<int>(std::lround(z));
        return true;
    };
    int zoom = 0;
    if (!metadata(-1, zoom)) return {};
    if (zoom > 12345) {
        error_ = QStringLiteral("The map service's answer holds no zoom level.");
        return {};
    }
    // The deepest zoom that has imagery at the centre, from the metadata's down to 2.
    int g = zoom;
    const QString centre = degrees((latMin + latMax) / 2.0) + "," + degrees((lonMin + lonMax) / 2.0);
    for (;;) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("zl"), QString::number(g));
        q.addQueryItem(QStringLiteral("o"), QStringLiteral("xml"));
        QByteArray answer;
        if (!fetch(serviceUrl(QStringLiteral("/REST/V1/Imagery/Metadata/Aerial/") + centre, q), answer)) return {};
        if (XmlTagNumberUnsigned(answer, QStringLiteral("VintageStart")) != NoValue || g <= 2) break;
        --g;
    }
    if (g != zoom) {
        if (!metadata(g, zoom)) return {};
        if (zoom > 12345) {
            error_ = QStringLiteral("The map service's answer holds no zoom level.");
            return {};
        }
    }
    if (south == NoValue || west == NoValue || north == NoValue || east == NoValue || east == west ||
        north == south) {
        error_ = QStringLiteral("The map service's answer holds no picture bounds.");
        return {};
    }
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("mapArea"), area);
    q.addQueryItem(QStringLiteral("mapSize"), size);
    q.addQueryItem(QStringLiteral("zoomlevel"), QString::number(zoom));
    q.addQueryItem(QStringLiteral("fmt"), QStringLiteral("png"));
    q.addQueryItem(QStringLiteral("dpi"), QStringLiteral("Large"));
    QByteArray png;
    if (!fetch(serviceUrl(mapPath, q), png)) return {};
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize dims = reader.size();
    if (!dims.isValid() || dims.width() > MaxMapPictureSide || dims.height() > MaxMapPictureSide) {
        error_ = QStringLiteral("The map picture is not a PNG of at most %1 x %1 pixels.").arg(MaxMapPictureSide);
        return {};
    }
    QImage picture;
    if (!reader.read(&picture)) {
        error_ = QStringLiteral("The map picture cannot be read: ") + reader.errorString();
        return {};
    }
    // The picture covers West..East and South..North with north at the top; cut out the request.
    const double pr = picture.width(), ps = picture.height();
    const double we = std::fabs(east - west), ns = std::fabs(north - south);
    const double x0 = std::fabs(std::min(west, east) - lonMin) / we * pr;
    const double x1 = pr - std::fabs(std::max(west, east) - lonMax) / we * pr;
    const double y0 = std::fabs(std::max(north, south) - latMax) / ns * ps;
    const double y1 = ps - std::fabs(std::min(north, south) - latMin) / ns * ps;
    // Bounds that do not hold the request put the cut outside the picture, up to far beyond any
    // int: the picture cannot show the area (and a copy that large would take gigabytes).
    if (!isWithin(x0, -1.0, pr + 1.0) || !isWithin(x1, -1.0, pr + 1.0) || !isWithin(y0, -1.0, ps + 1.0) ||
        !isWithin(y1, -1.0, ps + 1.0)) {
        error_ = QStringLiteral("The map service's picture bounds do not hold the requested area.");
        return {};
    }
    const int left = static_cast<int>(std::lround(x0)), right = static_cast<int>(std::lround(x1));
    const int top = static_cast<int>(std::lround(y0)), bottom = static_cast<int>(std::lround(y1));
    const QRect cut(std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top));
    return picture.copy(cut);
}

} // namespace qv
