#pragma once

#include <cstdint>

namespace telmora {

// Colours travel as 24-bit numbers 0x00BBGGRR (red in the low byte); the window turns
// them into toolkit colours in one place.
using Bgr = std::uint32_t;

namespace colours {
constexpr Bgr Black = 0x00000000;
constexpr Bgr White = 0x00FFFFFF;
constexpr Bgr LightGrey = 0x00C0C0C0;
constexpr Bgr Grey = 0x00808080;
constexpr Bgr Green = 0x0000FF00;     // lamp "Connected", pane entries held back and suppressed
constexpr Bgr DarkGreen = 0x00008000; // position line while the satellite is above the horizon
constexpr Bgr Yellow = 0x0000FFFF;
constexpr Bgr Red = 0x000000FF;
constexpr Bgr Blue = 0x00FF0000;
constexpr Bgr Teal = 0x00808000;
constexpr Bgr WindowFace = 0x00F0F0F0;
constexpr Bgr ComboText = 0x00404000;
} // namespace colours

constexpr int RedOf(Bgr c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(Bgr c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(Bgr c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

} // namespace telmora
