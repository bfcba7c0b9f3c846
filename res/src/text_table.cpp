/*
 * Builds the number-to-text table once, on first use, from a fixed array of rows, and answers
 * lookups from it. Each row either carries its own text, which may be widened with trailing blanks
 * to a status-line width, or carries only an error number that Build splices into a shared prefix.
 * LoadText and HasText both go through Table(), so the map is complete before any lookup. Its
 * strings live until the program ends, so the references LoadText returns stay valid.
 */
#include "res/text_table.h"

#include <algorithm>
#include <map>

namespace res {
namespace {

// One row of kEntries. Rows written with three values leave errorNumber at 0, which matters only
// when text is nullptr.
struct Entry {
  std::uint32_t number;
  const char* text;           // nullptr: the "Wrong firmware is loaded" text with errorNumber
  std::size_t paddedLength;   // status texts end in blanks up to this length; 0 otherwise
  int errorNumber = 0;
};

// Left open after "(error ": Build appends the row's errorNumber and the closing parenthesis.
constexpr const char* kWrongFirmware = "Wrong firmware is loaded.\nPlease contact Velmora Customer Care for support (error ";

// clang-format off
const Entry kEntries[] = {
  {133, "Failed to open the file", 0},
  {134, "File size is too big.\nPlease contact Velmora Customer Care for support.", 0},
  {135, "Memory allocation failed.\nPlease restart your computer.", 0},
  {136, "SCAN TAG is not found.\nPlease contact Velmora Customer Care for support.", 0},
  {137, "Wrong firmware is loaded.\nBSP version cannot be checked.", 0},
  {138, "Current binary is not correct for VZ-MINI.", 0},
  {139, "Initialization is in progress (2/2)", 62},
  {140, "Upgrade is in progress", 61},
  {141, "Upgrade has been completed", 68},
  {142, "Velmora VZ-MINI not found", 0},
  {143, "Multiple Velmora VZ-MINIs are found.\nOnly one Velmora VZ-MINI can be upgraded at one time.", 0},
  {144, "Bootloader cannot be upgraded in EMERGENCY mode.", 0},
  {145, "Bootloader upgrade failed.\nPlease contact Velmora Customer Care for support.", 0},
  {146, "Upgrade failed.\nPlease reboot your Velmora VZ-MINI and PC.", 0},
  {147, "Connection failed. Please follow next steps. \n1. Make sure that cable is properly connected. \n2. Restart your Velmora VZ-MINI.", 0},
  {148, "!!!WARNNING!!! Undefined behavior is found.\nBootloader upgrade in EMERGENCY mode is not permitted.", 0},
  {149, "Upgrade has been completed!", 0},
  {150, "Bootloader upgrade has been completed!", 0},
  {151, "The selected SW is lower version!", 0},
  {152, "Current Velmora VZ-MINI version and binary version are unknown.\nPlease contact Velmora Customer Care for support.", 0},
  {153, "Binary version is unknown.\nPlease contact Velmora Customer Care for support.", 0},
  {154, "Velmora VZ-MINI stack version is unknown.\nPlease contact Velmora Customer Care for support.", 0},
  {155, "Upgrade failed. Please try again in EMERGENCY mode.\nPlease contact Velmora Customer Care for support.", 0},
  {156, "The file version mismatched.\nPlease check the file and try again (error 56)", 0},
  {157, "The file version mismatched.\nPlease check the file and try again. (error 57)", 0},
  {158, "The file version mismatched.\nPlease check the file and try again. (error 58)", 0},
  {159, "Bootloader upgrade is required", 0},
  {160, "The selected SW is lower version (error 60)", 0},
  {161, "The selected SW is lower version (error 61)", 0},
  {162, "The file version mismatched.\nPlease check the file and try again (error 62)", 0},
  {163, "The file version mismatched.\nPlease check the file and try again (error 63)", 0},
  {164, "The file version mismatched.\nPlease check the file and try again (error 64)", 0},
  {165, "Wrong binary file is found.\nPlease check the file and try again (error 65)", 0},
  {166, "Bootloader upgrade is in progress", 61},
  {167, "Second initialization is in progress", 68},
  {168, "Unknown error occurred", 0},
  {169, "Do you want to exit the program?", 0},
  {170, "Failed to upgrade.\nH/W upgrade is required (error 70)", 0},
  {171, "Failed to upgrade.\nH/W upgrade is required (error 71)", 0},
  {172, "The file version mismatched.\nPlease check the file and try again (error 72)", 0},
  {173, "The file version mismatched.\nPlease check the file and try again (error 73)", 0},
  {174, "The file version mismatched.\nPlease check the file and try again (error 74)", 0},
  {175, "&Velmora VZ-MINI Upgrader Info", 0},
  {176, "Copyright (C) Velmora. All rights reserved.", 0},
  {177, "Velmora VZ-MINI Upgrader", 0},
  {178, "BT/Wi-Fi cannot be upgraded in EMERGENCY mode.", 0},
  {179, "BT/Wi-Fi version is unknown.", 0},
  {180, "Current battery level is too low.", 0},
  {181, "BT/Wi-Fi upgrade is in progress", 59},
  {182, "BT/Wi-Fi upgrade failed.\nPlease contact Velmora Customer Care for support (error 82)", 0},
  {183, nullptr, 0, 83}, {184, nullptr, 0, 84}, {185, nullptr, 0, 85},
  {186, "There is no bootloader firmware.\nPlease contact Velmora Customer Care for support (error 86)", 0},
  {187, nullptr, 0, 87}, {188, nullptr, 0, 88}, {189, nullptr, 0, 89}, {190, nullptr, 0, 90}, {191, nullptr, 0, 91},
  {192, nullptr, 0, 92}, {193, nullptr, 0, 93}, {194, nullptr, 0, 94}, {195, nullptr, 0, 95}, {196, nullptr, 0, 96},
  {197, nullptr, 0, 97}, {198, nullptr, 0, 98},
  {199, "Upgrade failed.", 0},
  {200, nullptr, 0, 99}, {201, nullptr, 0, 101},
  {202, "Initialization is in progress (1/2)", 62},
  {203, "Initialization is in progress", 56},
  {204, "The same version is already on the VZ-MINI.\nDo you want to upgrade it again?", 0},
  {205, "IDS_TITLE_UPGRADER_NAME", 0},
  {206, "Wrong firmware is loaded.\nMMI version cannot be checked.", 0},

  {57344, "Velmora VZ-MINI Upgrader (v1.0)", 0},
  {57345, "Please check connection of dongle.", 0},
  {57346, "Check your IMEI number.", 0},
  {57347, "Velmora VZ-MINI Upgrader", 0},
  {57350, "Ensure fully charged battery is used during the upgrade process.", 0},
  {57351, "The file does not exist.", 0},
  {57352, "Check your binary file.", 0},
  {57353, "The selected SW is already installed!", 0},
  {57354, "The selected SW is lower version!", 0},
  {57355, "You cannot download this compay SW!", 0},
  {57356, "Unable to read comport.\r\nPlease check your connection.", 0},
  {57357, "Unable to write comport.\r\nPlease check your connection.", 0},
  {57358, "VZ-MINI is not connected.\r\nPlease connect the device and try again.", 0},
  {57359, "Please select the upgrade File", 0},
  {57360, "Do NOT disconnect the cable while upgrade is in progress.\r\nDo you want to progress upgrading?", 0},
  {57361, "This is incompatible Binary version for Velmora VZ-MINI.\r\n[You can only use this upgrade tool with VZ version !!]", 0},
  {57362, "Are you sure you want to exit?", 0},
  {57363, "Please, Confirm the data port setting to USB... \r\nDisconnect the usb cable and, connect again...", 0},
  {57364, "BOOT CHECK TRUE!!!", 0},
  {57365, "BOOT CHECK FALSE!!!", 0},
  {57366, "Unable to open comport.\r\nPlease check your connection.", 0},
};
// clang-format on

std::string Build(const Entry& e) {
  // For {183, nullptr, 0, 83} the result is this prefix followed by "83)". paddedLength plays no
  // part for these rows.
  if (e.text == nullptr) return std::string(kWrongFirmware) + std::to_string(e.errorNumber) + ")";
  std::string text = e.text;
  // Pads only when the text is shorter. "Initialization is in progress (2/2)" has 35 characters,
  // so row 139, with width 62, gains 27 blanks. A text already at or past its width stays as it
  // is, and width 0 never pads.
  if (text.size() < e.paddedLength) text.append(e.paddedLength - text.size(), ' ');
  return text;
}

const std::map<std::uint32_t, std::string>& Table() {
  // A function-local static is built on the first call only, and C++11 makes that initialisation
  // thread-safe, so concurrent first lookups still build the map once.
  static const std::map<std::uint32_t, std::string> table = [] {
    std::map<std::uint32_t, std::string> t;
    // emplace leaves an existing key alone, so if a number appeared twice its first row would win.
    for (const auto& e : kEntries) t.emplace(e.number, Build(e));
    return t;
  }();
  return table;
}

}  // namespace

const std::string& LoadText(std::uint32_t number) {
  // A missing number gets a reference to this one static empty string, not to a temporary, so
  // callers may keep the reference.
  static const std::string empty;
  auto it = Table().find(number);
  return it == Table().end() ? empty : it->second;
}

// Tells a missing number from one whose text is empty; LoadText returns an empty string in both
// cases.
bool HasText(std::uint32_t number) { return Table().count(number) != 0; }

}  // namespace res
