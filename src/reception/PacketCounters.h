#pragma once

#include <cstdint>

namespace telmora {

// Chunks and bytes received since start; never reset.
struct PacketCounters {
    std::int32_t packets = 0;
    std::int32_t bytes = 0;
};

} // namespace telmora
