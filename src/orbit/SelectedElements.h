#pragma once

#include <string>

namespace telmora {

// The orbital elements of the current satellite, all 0 until the first selection.
struct SelectedElements {
    double Epoch = 0;       // YYDDD.dddddddd, year 2000 + YY
    double Inclination = 0; // degrees
    double RAAN = 0;        // degrees
    double Eccentricity = 0;
    double ArgPerigee = 0;  // degrees
    double MeanAnomaly = 0; // degrees
    double MeanMotion = 0;  // revolutions per day
    double Decay = 0;       // revolutions per day squared
    double RevNumber = 0;
    // The element lines as read: SGP4 takes its drag term and the derivatives from them.
    std::string Line1, Line2;
};

} // namespace telmora
