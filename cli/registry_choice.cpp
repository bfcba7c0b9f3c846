/*
 * The option's file comes first, and the environment variable is used only when that is empty. An
 * error text is set when the chosen file is missing or not a regular file; choosing none gives an
 * empty file and no error.
 */
#include "registry_choice.h"

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/registry_provider.h"

namespace cli {

RegistryChoice ChooseRegistryFile(const std::string& optionFile) {
  RegistryChoice choice{optionFile, {}};
  if (const char* named = std::getenv(platform::kRegistryFileVariable); choice.file.empty() && named != nullptr) {
    choice.file = named;
  }
  std::error_code ec;
  if (!choice.file.empty() && !std::filesystem::is_regular_file(platform::PathFromUtf8(choice.file), ec)) {
    choice.error = "the registry file " + choice.file +
                   (std::filesystem::exists(platform::PathFromUtf8(choice.file), ec) ? " is not a regular file" : " does not exist");
  }
  return choice;
}

}  // namespace cli
