#include "catalogue/ModemRestart.h"

namespace telmora {

// Placeholder until the modem work lands.
FailureKind RestartModem(const QString&, StationConfig&, std::int64_t&, MainView&, TcpSocket&,
                         ProcessControl&) {
    return FailureKind::None;
}

} // namespace telmora
