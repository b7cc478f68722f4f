// conf.ini as a user (or a careless copy) may write it, read by the station config reader.
#include "FuzzSupport.h"
#include "config/StationConfigReader.h"
#include "support/StubTcpSocket.h"

#include <QFile>
#include <cmath>

using namespace telmora;
using namespace telmora::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    const QString path = QFile::decodeName(QByteArray::fromStdString(file.Hold(data, size)));
    StationConfig config;
    QuietView view;
    testing::StubTcpSocket socket;
    FUZZ_CHECK(ReadStationConfig(config, path, QStringLiteral("/station"), view, socket));
    FUZZ_CHECK(socket.RemotePort() == config.TCP_PORT);
    return 0;
}
