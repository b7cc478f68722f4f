#pragma once

#include "orbit/SelectedElements.h"

#include <QString>
#include <string>
#include <vector>

namespace telmora {

// One satellite of the element file.
struct SatelliteRecord {
    std::string Line1; // element line 1 as read
    std::string Line2; // element line 2 as read
    QString Name;      // name line without blanks at both ends
    double Epoch = 0;
    double Decay = 0;
    int ElementSet = 0; // 16-bit
    double Inclination = 0;
    double RAAN = 0;
    double Eccentricity = 0;
    double ArgPerigee = 0;
    double MeanAnomaly = 0;
    double MeanMotion = 0;
    double RevNumber = 0;
    int CatalogueNumber = 0; // columns 3-7 of the element lines, Alpha-5 decoded; 0 if none
};

// The satellites of the element file: at most Capacity records, indices 1..Capacity.
class SatelliteTable {
public:
    static constexpr int Capacity = 15000;

    SatelliteTable() : records_(Capacity + 1) {}

    // Record i, 1 <= i <= Capacity.
    SatelliteRecord& operator[](int index) { return records_[static_cast<std::size_t>(index)]; }
    const SatelliteRecord& operator[](int index) const {
        return records_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<SatelliteRecord> records_; // index 0 is never used
};

} // namespace telmora
