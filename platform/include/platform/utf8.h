#pragma once
// UTF-8, the program's text inside: the well-formed sequences, and 8-bit text shown in it.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Length of the well-formed UTF-8 sequence that `text` begins with; 0 when it begins with
// none (or is empty). Overlong forms, surrogates and code points above U+10FFFF are not
// well-formed.
std::size_t Utf8SequenceLength(std::string_view text);

// 8-bit text (the handset's and the image's) in UTF-8: each byte becomes the character of
// the same number.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace platform
