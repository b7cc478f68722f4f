#pragma once

#include "orbit/SelectedElements.h"
#include "orbit/OrbitModel.h"
#include "orbit/TrackState.h"

namespace telmora {

// Squares of the ellipsoid's radii in km²: 6378.137² and 6356.785² (the model's polar
// radius, not the 6356.752 of the usual flattening).
constexpr double XX_KM2 = 40680631.59076899;
constexpr double ZZ_KM2 = 40408715.536225;
// Geocentric into geodetic latitude of the sub-satellite point: tan(geodetic) =
// tan(geocentric) / 0.9993305525.
constexpr double LATITUDE_FACTOR = 0.9993305525;

struct Vector3 {
    double x = 0, y = 0, z = 0;
};

// The working values of one look-angle computation, in the order they arise.
struct LookGeometry {
    double RXO = 0, RZO = 0;       // station's distance terms on the ellipsoid, km
    Vector3 U, E, N;               // station's up, east, north unit vectors, earth-fixed
    Vector3 O;                     // station position, earth-fixed, km
    Vector3 SAT;                   // satellite position, celestial, km
    Vector3 ANT;                   // antenna axis, celestial, unit vector
    Vector3 G;                     // satellite position, earth-fixed, km
    double r = 0;                  // range, km
    double AZ = 0, EL = 0;         // degrees
    double geocentricLatitude = 0; // of the sub-satellite point, degrees
    double SLAT = 0, SLON = 0;     // sub-satellite point, degrees
};

// All the working values for the propagated orbit, a station height HT (km) and the
// elements' eccentricity.
LookGeometry ComputeLookGeometry(const OrbitModel& orbit, double eccentricity, double HT);

// Geodetic latitude of the sub-satellite point from its geocentric latitude.
double SubSatelliteLatitude(double geocentricLatitude);
// East-positive longitude -180..180 of the earth-fixed position (Gx, Gy).
double SubSatelliteLongitude(double Gx, double Gy);

// Azimuth, elevation and sub-satellite point into track; satellite and antenna vectors
// into orbit. QTH_HEIGHT is the station's height above the ellipsoid in km.
void ComputeLookAngles(const SelectedElements& elements, double QTH_HEIGHT, OrbitModel& orbit,
                       TrackState& track);

} // namespace telmora
