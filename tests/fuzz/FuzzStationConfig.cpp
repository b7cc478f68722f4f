// conf.ini as a user (or a careless copy) may write it, read by the station config reader.
#include "FuzzSupport.h"
#include "config/StationConfigReader.h"

#include <QFile>
#include <cmath>

using namespace telmora;
using namespace telmora::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    const QString path = QFile::decodeName(QByteArray::fromStdString(file.Hold(data, size)));
    const StationConfigRead read = ReadStationConfigFile(path, QStringLiteral("/station"));
    // Coordinates that are not numbers are refused, whatever the file says.
    FUZZ_CHECK(std::isfinite(read.config.QTH_LAT) && std::isfinite(read.config.QTH_LONG) &&
               std::isfinite(read.config.QTH_HEIGHT));
    for (const QString& problem : read.problems)
        ShortenedValue(problem);
    return 0;
}
