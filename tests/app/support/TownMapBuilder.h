#pragma once

#include "core/GeoPoint.h"
#include "mapreader/support/MapFileWriter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace AppTest {

// A map for the test map writer laid out in metres east and north of a local origin:
// ways, closed boxes and points whose tags are named as text and gathered into the
// map description's tag lists. The written towns of the style tests and of the
// first-run tool are built on it. Header only: the first-run tool uses it without the
// GUI test support.
class TownMapBuilder {
public:
    TownMapBuilder(double originLatitude, double originLongitude)
        : m_originLatitude(originLatitude), m_originLongitude(originLongitude)
    {
    }

    MapCore::GeoPoint at(double east, double north) const
    {
        const double metresPerDegree = 111320.0;
        return MapCore::GeoPoint(m_originLatitude + north / metresPerDegree,
                                 m_originLongitude
                                     + east / (metresPerDegree * std::cos(m_originLatitude * M_PI / 180.0)));
    }

    // Starts the map description afresh over the area from (west, south) to
    // (east, north): one sub-file of base zoom 14 for zoom levels 0 to 21.
    void cover(double west, double south, double east, double north)
    {
        const MapCore::GeoPoint lo = at(west, south);
        const MapCore::GeoPoint hi = at(east, north);
        spec = TesselinTest::MapFileSpec::simple(lo.latitude, lo.longitude, hi.latitude, hi.longitude, 14, 0, 21);
    }

    TesselinTest::WaySpec& way(const std::vector<MapCore::GeoPoint>& points, const std::vector<std::string>& tags,
                               uint8_t layer = 5)
    {
        std::vector<int32_t> ids;
        for (const auto& tag : tags)
            ids.push_back(indexOf(spec.wayTags, tag));
        TesselinTest::WaySpec w = TesselinTest::WaySpec::line(points, ids);
        w.layer = layer;
        spec.ways.push_back(w);
        return spec.ways.back();
    }
    // A closed rectangle from (e1, n1) to (e2, n2).
    TesselinTest::WaySpec& box(double e1, double n1, double e2, double n2, const std::vector<std::string>& tags)
    {
        return way({at(e1, n1), at(e2, n1), at(e2, n2), at(e1, n2), at(e1, n1)}, tags);
    }
    // An empty name leaves the point unnamed.
    TesselinTest::PoiSpec& poi(double east, double north, const std::vector<std::string>& tags,
                               const std::string& name = "")
    {
        TesselinTest::PoiSpec p;
        p.position = at(east, north);
        for (const auto& tag : tags)
            p.tagIds.push_back(indexOf(spec.poiTags, tag));
        if (!name.empty())
            p.name = name;
        spec.pois.push_back(p);
        return spec.pois.back();
    }

    TesselinTest::MapFileSpec spec;

private:
    static int indexOf(std::vector<std::string>& list, const std::string& tag)
    {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == tag)
                return static_cast<int>(i);
        }
        list.push_back(tag);
        return static_cast<int>(list.size() - 1);
    }

    double m_originLatitude;
    double m_originLongitude;
};

} // namespace AppTest
