#pragma once

#include <cstdint>

namespace wb {

// The place printed after " at address " in the fatal error report: each
// statement that can fail has its own fixed code, so reports are repeatable.
struct Site {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

namespace sites {
// Run driver
inline constexpr Site kEchoOpen{0x1A10, 0x0040};
inline constexpr Site kEchoHeaderN{0x1A10, 0x0062};
inline constexpr Site kEchoHeaderM{0x1A10, 0x0071};
inline constexpr Site kSamplingEndPrinter{0x1A10, 0x01C4};
inline constexpr Site kPassEndClose{0x1A10, 0x0230};
inline constexpr Site kRunEndClose{0x1A10, 0x0288};
inline constexpr Site kOutOfMemory{0x1A10, 0x02F0};
// Data sources
inline constexpr Site kSourceOpen{0x2B20, 0x0018};
inline constexpr Site kSourceHeaderN{0x2B20, 0x0036};
inline constexpr Site kSourceHeaderM{0x2B20, 0x0045};
inline constexpr Site kSourceValue{0x2B20, 0x01A2};
inline constexpr Site kSourceClose{0x2B20, 0x01D8};
inline constexpr Site kEchoPrinterValue{0x2B20, 0x0264};
inline constexpr Site kEchoFileValue{0x2B20, 0x02B0};
inline constexpr Site kEchoClose{0x2B20, 0x02E6};
// Reporting
inline constexpr Site kResultPrinterLine{0x3C30, 0x0052};
inline constexpr Site kResultFileOpen{0x3C30, 0x0110};
inline constexpr Site kResultFileHeaderM{0x3C30, 0x0134};
inline constexpr Site kResultFileHeaderK{0x3C30, 0x0143};
inline constexpr Site kResultFileValue{0x3C30, 0x0190};
inline constexpr Site kResultFileClose{0x3C30, 0x01C2};
}  // namespace sites

}  // namespace wb
