#pragma once

namespace telmora {

// The program's version, from the build (the project version).
#ifndef TELMORA_VERSION
#define TELMORA_VERSION "0.0"
#endif
inline constexpr char kTelmoraVersion[] = TELMORA_VERSION;

} // namespace telmora
