#include "common/PosixProcessControl.h"

namespace telmora {

// Placeholder until the modem work lands.
std::int64_t PosixProcessControl::Start(const QString&) { return 0; }
void PosixProcessControl::End(std::int64_t) {}

} // namespace telmora
