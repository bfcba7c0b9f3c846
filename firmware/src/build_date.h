#pragma once
// The build date and time inside a version text, e.g. "Mar 21 2016 14:05:09".
#include <cstddef>

#include "byte_text.h"
#include "firmware/version_records.h"

namespace firmware {

// What may follow the four-digit year: the handset's replies need a blank; in the image the
// date may end its string, and the time is then read from the next string, after the zero.
enum class YearEnd { Blank, BlankOrZero };

// Looks for the date from `start` on and fills month, day, year, hour, minute, second and
// time_valid of `record`. Fields read before a failed check keep their values.
void ParseBuildDate(const ByteText& text, std::size_t start, version_info_s& record, YearEnd rule);

}  // namespace firmware
