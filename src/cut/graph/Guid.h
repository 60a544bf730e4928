#pragma once

#include <array>
#include <cstdint>

// A class id, laid out like a COM GUID.
struct CLSID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4 = {};
    friend constexpr bool operator==(const CLSID &, const CLSID &) = default;
    friend constexpr auto operator<=>(const CLSID &, const CLSID &) = default;
};

// The filter graph manager and the four filters of the cut graph. The ids of the graph, the source and the
// writer are those of the platform's stock objects; the two Ogg filters keep the ids the program creates
// them by.
inline constexpr CLSID CLSID_FilterGraph{0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_AsyncReader{0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_FileWriter{0x8596E5F0, 0x0DA5, 0x11D0, {0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_OggSplitter{0xF07E245F, 0x5A1F, 0x4D1E, {0x8B, 0xFF, 0xDC, 0x31, 0xD8, 0x4A, 0x55, 0xAB}};
inline constexpr CLSID CLSID_OggMuxer{0x8CAE96B7, 0x85B1, 0x4605, {0xB2, 0x3C, 0x17, 0xFF, 0x52, 0x62, 0xB2, 0x96}};
