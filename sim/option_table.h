// The options of vzmini-sim, each once: its name, whether it takes a value, which handsets it
// applies to and how its value is taken. help_text.cpp describes each of them to the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "options.h"

namespace vzsim {

// Which handsets an option applies to.
enum class Applies {
  Everywhere,          // either handset, also after --handset K
  BeforeFirstHandset,  // where the handsets appear: to all of them, refused after --handset
  WorkerPath,          // the handset on the worker path, refused with --modem
  ModemMode,           // the modem-mode handset, refused without --modem
};

// Takes an option's value (null: the option has none, or its optional value was left out).
// Returns why the value is refused (empty: taken).
using OptionSetter = std::function<std::string(const char* value, SimOptions& options)>;

struct SimOption {
  const char* name;  // without the leading "--"
  int argument;      // no_argument, required_argument or optional_argument, as getopt_long takes it
  Applies applies;
  OptionSetter set;  // empty for --help, --count and --handset, which shape the run itself
};

const std::vector<SimOption>& option_table();

// A decimal number min..max, nothing else.
bool parse_number(const char* text, uint32_t min, uint32_t max, uint32_t& value);

}  // namespace vzsim
