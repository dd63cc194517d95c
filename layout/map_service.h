#pragma once

// The map-service client: an aerial picture of a plan rectangle, ground elevations of plan points
// and a place name, fetched from a Bing-Maps-REST-compatible service. Nothing is built in: the
// service's base address ([common] "mapserver") and the user's key ([common] "apikey", "Bing maps
// api_key") both come from the settings, and without them nothing is sent. Plan points are UTM of
// one zone (`UTMZone`). Requests are synchronous for the caller (see WebSession); failures come
// back as empty results with the reason in lastError(); the client shows no messages.

#include "core/arrays.h"
#include "platform/web_get.h"

#include <QByteArray>
#include <array>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <cstdint>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qv {

/// Where the service is and the user's key.
struct MapServiceSettings {
    QString baseUrl; ///< e.g. "https://maps.example.org"; the service paths are appended to its path
    QString key;     ///< letters, digits, "_" and "-" only
};

/// The largest picture side accepted from the service (pixels); larger answers are refused before
/// their pixels are decoded.
inline constexpr int MaxMapPictureSide = 4096;

/// The first element named `tag` of the XML `text` (QXmlStreamReader; the whole answer must parse):
/// `XmlTagNumber` its text read as one number (digits, ",", "-", "." and blanks kept), NoValue when the tag is
/// missing or the text is not exactly one number; `XmlTagNumberUnsigned` the same without "-" (a
/// date such as 2010-12-01 becomes one number: only its presence matters); `XmlTagText` its text,
/// at most 200 characters, empty when missing.
double XmlTagNumber(const QByteArray& text, const QString& tag);
double XmlTagNumberUnsigned(const QByteArray& text, const QString& tag);
QString XmlTagText(const QByteArray& text, const QString& tag);

/// The elevations of an elevation answer, one per child element of the first "Elevations" element,
/// in order; a child that is empty, not a number or outside -12000..9000 m gives NoValue. False
/// when the answer has no "Elevations" element or does not parse.
bool ParseElevations(const QByteArray& text, arofdoubleM& values);

/// The aerial picture's pixel size (r, s) for a chart of `widthPx` x `heightPx` axis pixels: 1.5
/// times the chart, the larger side cut to 1024. (0, 0) when the chart has no size.
std::array<int, 2> AerialPictureSize(double widthPx, double heightPx);

class MapService {
public:
    /// `manager` is borrowed (null: the client makes its own).
    explicit MapService(MapServiceSettings settings, QNetworkAccessManager* manager = nullptr);
    ~MapService();

    /// True when the settings allow a request: a base address that may be requested (https, or
    /// http to this computer) and a key of allowed characters. Otherwise false with the reason.
    bool ready(QString* why = nullptr) const;

    /// `WebGetToStream`: one GET into `stream`; false on failure (lastError says why).
    bool WebGetToStream(const QUrl& url, QByteArray& stream);
    /// The connection kept open for a series of elevation requests and its answer stream.
    void OpenMapSession();
    bool WebGetSession(const QUrl& url);
    void CloseMapSession();
    const QByteArray& sessionStream() const { return sessionStream_; }

    /// `GetBingAerialMap`: the aerial picture of the plan rectangle with corners (xLeft, yTop) and
    /// (xRight, yBottom) in UTM metres of `zone`, for a chart of `widthPx` x `heightPx` axis pixels,
    /// cut to the rectangle. A null image when nothing came.
    QImage GetBingAerialMap(double widthPx, double heightPx, std::int32_t zone, double xLeft, double yTop,
                            double xRight, double yBottom);
    /// `GetBingElevationList`: the elevations of a short list of plan points in one request; one
    /// value per point (NoValue where none came) when the answer held elevations, else empty.
    arofdoubleM GetBingElevationList(const arofcomplexM& points, std::int32_t zone);
    /// `GetBingElevations`: elevations of any number of plan points, 50 per request (each request
    /// tried up to 10 times until its answer holds elevations); one value per point, NoValue where
    /// none came. A batch that fails for good, a time-out or a cancel ends the series with
    /// lastError() set.
    arofdoubleM GetBingElevations(const arofcomplexM& points, std::int32_t zone);
    /// `GetBingLocationInfo`: "<place> Lat/Lon: <lat>,<lon> Elev: <elevation>" for a plan point;
    /// empty when the point is not of the zone.
    QString GetBingLocationInfo(std::int32_t zone, double easting, double northing);

    /// Aborts the request running now and the rest of the series (from a progress dialog).
    void cancel();
    bool cancelled() const;
    /// Called after each elevation batch: (points done, points in all).
    std::function<void(int done, int total)> progress;
    /// Why the last routine returned less than asked; empty after a success.
    const QString& lastError() const { return error_; }

    WebGetLimits limits;

private:
    QUrl serviceUrl(const QString& path, const QUrlQuery& query) const;
    QUrl elevationUrl(const arofcomplexM& latLon, std::size_t first, std::size_t count) const;
    bool begin();
    bool fetch(const QUrl& url, QByteArray& answer);

    MapServiceSettings settings_;
    QNetworkAccessManager* manager_; // borrowed
    std::unique_ptr<WebSession> session_;
    QByteArray sessionStream_;
    QString error_;
};

} // namespace qv
