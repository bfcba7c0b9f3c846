#pragma once
// The user-visible texts, addressed by number.
#include <cstdint>
#include <string>

namespace res {

// Texts whose names the program uses.
inline constexpr std::uint32_t IDS_FILE_OPEN_FAIL = 133;
inline constexpr std::uint32_t IDS_FILE_SIZE_BIG = 134;
inline constexpr std::uint32_t IDS_MEM_ALLOC_FAIL = 135;
inline constexpr std::uint32_t IDS_WRONG_BSP_VER = 137;
inline constexpr std::uint32_t IDS_INIT_IN_PROGRESS = 139;
inline constexpr std::uint32_t IDS_UPGRADE_IN_PROGRESS = 140;
inline constexpr std::uint32_t IDS_UPGRADE_COMPLETE_2 = 149;

// The caption of the program's message boxes.
inline constexpr std::uint32_t kMessageBoxCaption = 177;
// The application title (also the name of its settings).
inline constexpr std::uint32_t kApplicationTitle = 57344;

// The text with that number; empty for a number the table does not hold.
const std::string& LoadText(std::uint32_t number);

// Whether the table holds the number.
bool HasText(std::uint32_t number);

}  // namespace res
