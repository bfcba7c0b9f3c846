#pragma once
// The user-visible texts, addressed by number.
#include <cstdint>
#include <string>

#include "res/text_id.h"

namespace res {

// The text with that number; empty for a number the table does not hold.
const std::string& LoadText(std::uint32_t number);
inline const std::string& LoadText(TextId id) { return LoadText(Number(id)); }

// Whether the table holds the number.
bool HasText(std::uint32_t number);

}  // namespace res
