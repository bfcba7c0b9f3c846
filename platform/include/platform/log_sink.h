#pragma once
// Where log lines go: a text (UTF-8), a colour (0x00BBGGRR) and a kind. The worker's Log
// implements it; lower layers log through it.
#include <cstdint>
#include <string>

namespace platform {

using COLORREF = std::uint32_t;

enum LogKind : int { LOG_TX = 1, LOG_RX = 2, LOG_PLAIN = 3 };

inline constexpr COLORREF kColourSent = 0x3399;
inline constexpr COLORREF kColourReceived = 0xFF0000;
inline constexpr COLORREF kColourTimer = 0x99CC;
inline constexpr COLORREF kColourError = 0xFF;
inline constexpr COLORREF kColourBlack = 0;

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Log(const std::string& text, COLORREF colour, int kind) = 0;
};

}  // namespace platform
