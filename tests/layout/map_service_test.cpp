// Guards the map-service client against a fake server on 127.0.0.1 (answers composed by hand):
// the XML readers, the elevation batches of 50, the aerial picture's metadata, zoom search and
// cut, the place text; answers that must change nothing (status 500, cut XML, HTML, a picture
// too large to decode, silence past the time-out); and that nothing is sent without an address
// and a key of allowed characters, or to a plain-http address off this computer.
#include "layout/map_service.h"

#include "common/no_value.h"
#include "layout/utm.h"
#include "tests/support/fake_http_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPainter>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

namespace qv {
namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "map_service_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

using test::FakeHttpServer;
using Request = FakeHttpServer::Request;

const QString Key = "Test_key-1";

/// An elevation answer with one element per value ("" for an empty element).
QByteArray elevationAnswer(const QStringList& values) {
    QByteArray xml = "<?xml version=\"1.0\"?><Response><ResourceSets><ResourceSet><Resources><ElevationData>"
                     "<Elevations>";
    for (const QString& v : values) xml += "<int>" + v.toUtf8() + "</int>";
    return xml + "</Elevations><ZoomLevel>14</ZoomLevel></ElevationData></Resources></ResourceSet></ResourceSets>"
                 "</Response>";
}

/// The "points" of an elevation request as (lat, lon) pairs.
std::vector<std::pair<double, double>> requestPoints(const Request& r) {
    const QStringList parts = r.text("points").split(',');
    std::vector<std::pair<double, double>> out;
    for (int k = 0; k + 1 < parts.size(); k += 2) out.push_back({parts[k].toDouble(), parts[k + 1].toDouble()});
    return out;
}

class MapServiceTest : public ::testing::Test {
protected:
    QCoreApplication& app_ = app();
    test::CountingNetwork manager;
};

TEST_F(MapServiceTest, XmlReaders) {
    struct NumberCase {
        const char* xml;
        const char* tag;
        double value, unsignedValue;
    };
    const NumberCase numbers[] = {
        {"<a><SouthLatitude>45.25</SouthLatitude></a>", "SouthLatitude", 45.25, 45.25},
        {"<a><West>-3.5</West></a>", "West", -3.5, 3.5},
        {"<a><Zoom>1 2</Zoom></a>", "Zoom", NoValue, NoValue},         // two numbers, not 12
        {"<a><Zoom></Zoom></a>", "Zoom", NoValue, NoValue},             // none
        {"<a><Other>4</Other></a>", "Zoom", NoValue, NoValue},          // missing
        {"<a><Zoom>4</Zoom><Zoom", "Zoom", NoValue, NoValue},           // cut off
        {"<a><V>2010-12-01</V></a>", "V", NoValue, 20101201.0},         // a date: present
        {"<a><Zoom>17</Zoom><Zoom>3</Zoom></a>", "Zoom", 17.0, 17.0},   // the first one
        {"<html><body>Service unavailable</body>", "Zoom", NoValue, NoValue},
    };
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(XmlTagNumber(c.xml, c.tag), c.value) << c.xml;
        EXPECT_EQ(XmlTagNumberUnsigned(c.xml, c.tag), c.unsignedValue) << c.xml;
    }
    EXPECT_EQ(XmlTagText("<r><Name>Ashford</Name></r>", "Name"), "Ashford");
    EXPECT_EQ(XmlTagText("<r><Other>x</Other></r>", "Name"), "");
    EXPECT_EQ(XmlTagText("<r><Name>" + QByteArray(300, 'a') + "</Name></r>", "Name").size(), 200);
}

// Each element is its own point's: a bad one leaves the marker there and the next value stays
// with the next point; values beyond the earth's relief count as missing.
TEST_F(MapServiceTest, ElevationElementsBelongToTheirPoints) {
    arofdoubleM v;
    ASSERT_TRUE(ParseElevations(elevationAnswer({"12", "", "abc", "20000", "-13000", "-5", "7,5", " 8 "}), v));
    const arofdoubleM expected{12, NoValue, NoValue, NoValue, NoValue, -5, 7.5, 8};
    EXPECT_EQ(v, expected);
    EXPECT_FALSE(ParseElevations("<Response><Other/></Response>", v));
    EXPECT_FALSE(ParseElevations(elevationAnswer({"1", "2"}).left(60 + 80), v));
    EXPECT_TRUE(v.empty());
}

TEST_F(MapServiceTest, AerialPictureSize) {
    EXPECT_EQ(AerialPictureSize(800, 600), (std::array<int, 2>{1024, 768}));
    EXPECT_EQ(AerialPictureSize(600, 400), (std::array<int, 2>{900, 600}));
    EXPECT_EQ(AerialPictureSize(0, 0), (std::array<int, 2>{0, 0}));
}

TEST_F(MapServiceTest, NothingIsSentWithoutAnAllowedAddressAndKey) {
    FakeHttpServer server([](const Request&) { return FakeHttpServer::typed(200, "application/xml", elevationAnswer({"1"})); });
    struct Case {
        QString base, key;
    };
    const Case cases[] = {
        {"", ""},                                   // the defaults
        {server.base(), ""},                     // no key
        {"", Key},                                  // no address
        {server.base(), "bad key&x=1"},          // characters that could change the request
        {"http://maps.example.org", Key},           // plain http off this computer
        {"ftp://127.0.0.1", Key},
        {server.base() + "?a=1", Key},           // a query of its own
    };
    const arofcomplexM points{{500000, 5000000}};
    for (const Case& c : cases) {
        MapService service({c.base, c.key}, &manager);
        QString why;
        EXPECT_FALSE(service.ready(&why)) << c.base.toStdString();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(service.GetBingElevations(points, 30), arofdoubleM{NoValue});
        EXPECT_FALSE(service.lastError().isEmpty());
        EXPECT_TRUE(service.GetBingElevationList(points, 30).empty());
        EXPECT_TRUE(service.GetBingAerialMap(600, 400, 30, 500000, 5001000, 501000, 5000000).isNull());
        EXPECT_TRUE(service.GetBingLocationInfo(30, 500000, 5000000).isEmpty());
    }
    EXPECT_EQ(manager.count, 0);
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(MapServiceTest, ElevationsGoInBatchesOfFifty) {
    // The server answers each point with its latitude in hundredths of a degree.
    FakeHttpServer server([](const Request& r) {
        QStringList values;
        for (const auto& [lat, lon] : requestPoints(r)) values << QString::number(std::round(lat * 100.0));
        return FakeHttpServer::typed(200, "application/xml", elevationAnswer(values));
    });
    MapService service({server.base() + "/svc/", Key}, &manager);
    ASSERT_TRUE(service.ready());
    struct Case {
        int points;
        std::vector<int> batches;
    };
    for (const Case& c : {Case{120, {50, 50, 20}}, Case{50, {50}}, Case{1, {1}}}) {
        server.requests.clear();
        arofcomplexM points;
        for (int k = 0; k < c.points; ++k) points.push_back({500000.0 + 10.0 * k, 1000.0 * k});
        std::vector<int> progress;
        service.progress = [&](int done, int total) {
            EXPECT_EQ(total, c.points);
            progress.push_back(done);
        };
        const arofdoubleM z = service.GetBingElevations(points, 30);
        ASSERT_EQ(server.requests.size(), static_cast<qsizetype>(c.batches.size())) << c.points;
        int done = 0;
        for (std::size_t b = 0; b < c.batches.size(); ++b) {
            const Request& r = server.requests[b];
            EXPECT_EQ(r.path(), "/svc/REST/v1/Elevation/List");
            EXPECT_EQ(r.text("key"), Key);
            EXPECT_EQ(r.text("o"), "xml");
            EXPECT_EQ(static_cast<int>(requestPoints(r).size()), c.batches[b]);
            done += c.batches[b];
            EXPECT_EQ(progress.at(b), done);
        }
        ASSERT_EQ(z.size(), points.size());
        for (int k = 0; k < c.points; ++k) {
            const complex ll = UTMToLatLon(30, points[k].im, points[k].re);
            EXPECT_EQ(z[k], std::round(ll.re * 100.0)) << k;
        }
        EXPECT_TRUE(service.lastError().isEmpty());
    }
    // A point that is no UTM of the zone: nothing is asked.
    server.requests.clear();
    EXPECT_EQ(service.GetBingElevations({{5e7, 5e7}}, 30), arofdoubleM{NoValue});
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(MapServiceTest, BadAnswersChangeNothing) {
    struct Case {
        const char* name;
        FakeHttpServer::Answer answer;
        int requestsOfASeries; // GetBingElevations tries a batch up to 10 times
    };
    const Case cases[] = {
        {"status 500", FakeHttpServer::typed(500, "application/xml", elevationAnswer({"5"})), 10},
        {"cut XML", FakeHttpServer::typed(200, "application/xml", elevationAnswer({"5"}).left(120)), 10},
        {"HTML", FakeHttpServer::typed(200, "text/html", "<html><body><h1>Sign in</h1></body></html>"), 10},
        {"silence", {200, "", {}, true}, 1}, // a time-out is not tried again
    };
    for (const Case& c : cases) {
        FakeHttpServer server([&](const Request&) { return c.answer; });
        MapService service({server.base(), Key}, &manager);
        service.limits.timeoutMs = 300;
        EXPECT_TRUE(service.GetBingElevationList({{500000, 5000000}}, 30).empty()) << c.name;
        EXPECT_FALSE(service.lastError().isEmpty()) << c.name;
        server.requests.clear();
        EXPECT_EQ(service.GetBingElevations({{500000, 5000000}, {500100, 5000000}}, 30),
                  (arofdoubleM{NoValue, NoValue}))
            << c.name;
        EXPECT_EQ(static_cast<int>(server.requests.size()), c.requestsOfASeries) << c.name;
        EXPECT_FALSE(service.lastError().isEmpty()) << c.name;
    }
}

/// A PNG of w x h pixels in four coloured quadrants: red top left, green top right, blue bottom
/// left, yellow bottom right.
QByteArray quadrantPng(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The PNG with the size in its header changed (and the header's checksum made good again).
QByteArray withHeaderSize(QByteArray png, quint32 w, quint32 h) {
    auto put = [&](int at, quint32 v) {
        for (int k = 0; k < 4; ++k) png[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
    };
    put(16, w);
    put(20, h);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17);
    put(29, static_cast<quint32>(crc));
    return png;
}

struct AerialFixture {
    // The plan rectangle and the geographic area the client asks for.
    double xLeft = 500000, yTop = 5002000, xRight = 503000, yBottom = 5000000;
    double latMin, latMax, lonMin, lonMax;
    AerialFixture() {
        const complex a = UTMToLatLon(30, yTop, xLeft), b = UTMToLatLon(30, yBottom, xRight);
        latMin = std::min(a.re, b.re), latMax = std::max(a.re, b.re);
        lonMin = std::min(a.im, b.im), lonMax = std::max(a.im, b.im);
    }
    /// A metadata answer whose picture covers the area and as much again east and south, so that
    /// the request is the picture's top-left quadrant.
    QByteArray metadata(int zoom, bool withZoom = true) const {
        const double east = lonMax + (lonMax - lonMin), south = latMin - (latMax - latMin);
        QByteArray xml = "<Response><ResourceSets><ResourceSet><Resources><StaticMapMetadata><BoundingBox>";
        xml += "<SouthLatitude>" + QByteArray::number(south, 'f', 9) + "</SouthLatitude>";
        xml += "<WestLongitude>" + QByteArray::number(lonMin, 'f', 9) + "</WestLongitude>";
        xml += "<NorthLatitude>" + QByteArray::number(latMax, 'f', 9) + "</NorthLatitude>";
        xml += "<EastLongitude>" + QByteArray::number(east, 'f', 9) + "</EastLongitude></BoundingBox>";
        if (withZoom) xml += "<Zoom>" + QByteArray::number(zoom) + "</Zoom>";
        return xml + "</StaticMapMetadata></Resources></ResourceSet></ResourceSets></Response>";
    }
};

TEST_F(MapServiceTest, AerialPictureFollowsMetadataZoomSearchAndCut) {
    AerialFixture f;
    QByteArray png = quadrantPng(900, 600);
    FakeHttpServer server([&](const Request& r) {
        const QByteArray path = r.path();
        if (path.startsWith("/REST/V1/Imagery/Metadata/Aerial/")) {
            // Imagery only from zoom 13 down.
            const int zl = r.text("zl").toInt();
            const QByteArray vintage = zl <= 13 ? "<VintageStart>2010-12-01</VintageStart>" : "";
            return FakeHttpServer::typed(200, "application/xml", "<Response><ImageryMetadata>" + vintage +
                                                                 "</ImageryMetadata></Response>");
        }
        if (r.text("fmt") == "png") return FakeHttpServer::typed(200, "image/png", png);
        const QString zl = r.text("zl");
        return FakeHttpServer::typed(200, "application/xml", f.metadata(zl.isEmpty() ? 15 : zl.toInt()));
    });
    MapService service({server.base(), Key}, &manager);
    const QImage picture = service.GetBingAerialMap(600, 400, 30, f.xLeft, f.yTop, f.xRight, f.yBottom);
    ASSERT_FALSE(picture.isNull()) << service.lastError().toStdString();

    // metadata, zoom 15, 14, 13 tried, metadata again at 13, the picture
    ASSERT_EQ(server.requests.size(), 6);
    const Request& first = server.requests[0];
    EXPECT_EQ(first.path(), "/REST/v1/Imagery/Map/Aerial");
    EXPECT_EQ(first.text("mapSize"), "900,600");
    EXPECT_EQ(first.text("mapMetadata"), "1");
    EXPECT_EQ(first.text("key"), Key);
    const QStringList area = first.text("mapArea").split(',');
    ASSERT_EQ(area.size(), 4);
    EXPECT_NEAR(area[0].toDouble(), f.latMin, 1e-6);
    EXPECT_NEAR(area[1].toDouble(), f.lonMin, 1e-6);
    EXPECT_NEAR(area[2].toDouble(), f.latMax, 1e-6);
    EXPECT_NEAR(area[3].toDouble(), f.lonMax, 1e-6);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(server.requests[k].text("zl"), QString::number(16 - k));
    EXPECT_EQ(server.requests[4].text("zl"), "13");
    EXPECT_EQ(server.requests[5].text("zoomlevel"), "13");
    EXPECT_EQ(server.requests[5].text("dpi"), "Large");

    // The request is the picture's red top-left quadrant.
    EXPECT_EQ(picture.size(), QSize(450, 300));
    for (const QPoint p : {QPoint(0, 0), QPoint(449, 0), QPoint(0, 299), QPoint(449, 299), QPoint(200, 150)})
        EXPECT_EQ(picture.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();

    // A picture whose header claims 60000 x 60000 pixels is refused before it is decoded; a
    // metadata answer without a zoom level ends the request after the first call.
    png = withHeaderSize(png, 60000, 60000);
    EXPECT_TRUE(service.GetBingAerialMap(600, 400, 30, f.xLeft, f.yTop, f.xRight, f.yBottom).isNull());
    EXPECT_FALSE(service.lastError().isEmpty());
    FakeHttpServer noZoom([&](const Request&) { return FakeHttpServer::typed(200, "application/xml", f.metadata(0, false)); });
    MapService second({noZoom.base(), Key}, &manager);
    EXPECT_TRUE(second.GetBingAerialMap(600, 400, 30, f.xLeft, f.yTop, f.xRight, f.yBottom).isNull());
    EXPECT_EQ(noZoom.requests.size(), 1);
}

// Regression: a zoom beyond any int was rounded and cast anyway (1e20 became zoom level 0,
// 4294967311 became 15), so the client went on asking for pictures of a zoom the service never
// gave. The reading keeps at most 21 characters and no exponent.
TEST_F(MapServiceTest, ZoomBeyondAnyIntCountsAsNone) {
    AerialFixture f;
    for (const char* zoom : {"100000000000000000000", "-10000000000000000000", "3000000000", "4294967311"}) {
        QByteArray answer = f.metadata(15);
        answer.replace("<Zoom>15</Zoom>", QByteArray("<Zoom>") + zoom + "</Zoom>");
        FakeHttpServer server([&](const Request&) { return FakeHttpServer::typed(200, "application/xml", answer); });
        MapService service({server.base(), Key}, &manager);
        EXPECT_TRUE(service.GetBingAerialMap(600, 400, 30, f.xLeft, f.yTop, f.xRight, f.yBottom).isNull()) << zoom;
        EXPECT_EQ(server.requests.size(), 1) << zoom;
        EXPECT_EQ(service.lastError().toStdString(), "The map service's answer holds no zoom level.") << zoom;
    }
}

// Regression: bounds that do not hold the requested area put the cut far outside the picture;
// it was taken as it came (a picture 18 times as wide as the service's, or a size beyond any int).
TEST_F(MapServiceTest, BoundsThatDoNotHoldTheAreaAreRefused) {
    AerialFixture f;
    const QByteArray png = quadrantPng(900, 600);
    const double span = f.lonMax - f.lonMin;
    for (const double east : {f.lonMin + span / 20.0, f.lonMin + 1e-12}) {
        QByteArray answer = f.metadata(15);
        const qsizetype from = answer.indexOf("<EastLongitude>") + 15, to = answer.indexOf("</EastLongitude>");
        answer.replace(from, to - from, QByteArray::number(east, 'f', 12));
        FakeHttpServer server([&](const Request& r) {
            if (r.path().startsWith("/REST/V1/Imagery/Metadata/Aerial/"))
                return FakeHttpServer::typed(200, "application/xml",
                                             "<Response><VintageStart>2010-12-01</VintageStart></Response>");
            if (r.text("fmt") == "png") return FakeHttpServer::typed(200, "image/png", png);
            return FakeHttpServer::typed(200, "application/xml", answer);
        });
        MapService service({server.base(), Key}, &manager);
        const QImage picture = service.GetBingAerialMap(600, 400, 30, f.xLeft, f.yTop, f.xRight, f.yBottom);
        EXPECT_TRUE(picture.isNull()) << east << ": " << picture.width() << " x " << picture.height();
        EXPECT_EQ(service.lastError().toStdString(), "The map service's picture bounds do not hold the requested area.");
    }
}

TEST_F(MapServiceTest, PlaceTextOfAPoint) {
    FakeHttpServer server([](const Request& r) {
        if (r.path().startsWith("/REST/v1/Locations/"))
            return FakeHttpServer::typed(200, "application/xml",
                                    "<Response><Location><Name>Field</Name><Address><FormattedAddress>Ashford, Kent"
                                    "</FormattedAddress></Address></Location></Response>");
        return FakeHttpServer::typed(200, "application/xml", elevationAnswer({"123.44"}));
    });
    MapService service({server.base(), Key}, &manager);
    const complex ll = UTMToLatLon(30, 5000000, 512345);
    const QString text = service.GetBingLocationInfo(30, 512345, 5000000);
    EXPECT_TRUE(text.startsWith("Ashford, Kent Lat/Lon: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(ll.re, 'f', 2) + "," + QString::number(ll.im, 'f', 2)));
    EXPECT_TRUE(text.endsWith(" Elev: 123.4")) << text.toStdString();
    ASSERT_EQ(server.requests.size(), 2);
    const QString lastPath = server.requests[1].path();
    EXPECT_TRUE(lastPath.startsWith("/REST/v1/Locations/")) << lastPath.toStdString();
    // Not of the zone: nothing asked, nothing said.
    EXPECT_TRUE(service.GetBingLocationInfo(30, 5e7, 5e7).isEmpty());
    EXPECT_EQ(server.requests.size(), 2);
}

} // namespace
} // namespace qv
