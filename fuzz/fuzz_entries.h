#pragma once
// The entry functions of the fuzz targets. Each takes one input of any bytes and returns 0;
// a fault ends the process: a sanitizer's report, or FUZZ_CHECK's abort when the code under
// test breaks a promise it makes. The libFuzzer programs call one entry each; the regression
// test (tests/fuzz) feeds every stored input of a target to its entry in the normal builds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vzfuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// Chunks of the port's bytes appended to the receive ring, lines and frames taken out.
namespace receive_ring { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// A `.reg` file read by the registry file provider, then the lookups of the port discovery.
namespace reg_file { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// One line as the reply to at+hwver, at+ggmr and AT+SYSVer.
namespace handset_replies { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// Reply frames to the download transfer: validation, the setup response body, and what the
// transfer does next.
namespace download_reply { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// One text through the image's MMI, stack and BSP version parsers.
namespace image_versions { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// An image scanned for its version texts.
namespace image_scan { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// A chosen firmware file (zip package or plain file): the dialog's check and the load.
namespace package_zip { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// The per-user settings file: read, written and read again.
namespace settings { int FuzzOne(const std::uint8_t* data, std::size_t size); }
// The simulated handset's AT lines and download requests (its own code only).
namespace sim_requests { int FuzzOne(const std::uint8_t* data, std::size_t size); }

}  // namespace vzfuzz

// A promise of the code under test that the input broke: reported and ended like a crash.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: FUZZ_CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
