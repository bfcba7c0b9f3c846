/*
 * Inspects a firmware file without opening a port and reports it as text and, with --json, as a
 * JSON object. Gather collects everything once into ImageFacts: the inspection, the SHA-256, the
 * file size, the parsed old binary and the wire estimates for the chosen compression. PrintFacts
 * and FactsJson only read those facts. RunImageInfo chooses the compression, prints the report,
 * writes each refusal text to standard error and returns the exit status.
 */
#include "image_info_run.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "station/exit_codes.h"
#include "file_digest.h"
#include "firmware/image_inspection.h"
#include "modem/old_binary.h"
#include "platform/files.h"
#include "res/text_table.h"
#include "station/run_result.h"
#include "ui/front_end_setup.h"
#include "ui/printable_text.h"
#include "wire_estimate.h"

namespace cli {
namespace {

using nlohmann::ordered_json;

// A fixed field of the old binary up to its first zero byte.
template <std::size_t N>
std::string FieldText(const std::array<char, N>& field) {
  std::string text(field.data(), N);
  // A field with no zero byte keeps all N characters, since find returns npos and substr up to
  // npos takes the whole string.
  return text.substr(0, text.find('\0'));
}

// Only printable characters other than space are shown; anything else, zero and negative values
// included, shows as "-".
std::string Character(std::int32_t c) { return c > 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "-"; }

std::string Version(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

std::string BuildDate(const firmware::version_info_s& mmi) {
  // Without a valid time the date is empty, which the JSON turns into null and the text report
  // leaves off.
  if (!mmi.time_valid) return {};
  char text[32];
  // snprintf truncates anything past the 32-byte buffer, so a field wider than its format width
  // shortens the text instead of writing past it.
  std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02u:%02u:%02u", mmi.year, mmi.month, mmi.day, mmi.hour,
                mmi.minute, mmi.second);
  return text;
}

std::string Hardware(const firmware::bsp_info_s& bsp) {
  std::string text;
  // One character per entry of bsp.hw, each through Character, so unprintable entries appear as
  // "-".
  for (std::int32_t c : bsp.hw) text += Character(c);
  return text;
}

// Empty text becomes JSON null rather than an empty string.
ordered_json TextOrNull(const std::string& text) { return text.empty() ? ordered_json() : ordered_json(text); }

struct ImageFacts {
  std::string path;
  firmware::ImageInspection inspection;
  std::optional<std::string> sha256;
  std::optional<std::uint64_t> fileSize;
  std::optional<modem::OldBinaryInfo> oldBinary;
  protocol::Compression compression = protocol::Compression::Default;
  std::optional<ImageWireEstimates> wire;

  // A non-empty inspected image counts as loaded; only then are versions and wire estimates
  // reported.
  bool Loaded() const { return !inspection.image.empty(); }
  // An old binary alone is what the modem-mode path writes: not a refusal.
  bool Refused() const { return !Loaded() && !oldBinary; }
  const char* Kind() const {
    // A package is named as such even when it also holds an old binary.
    if (inspection.package) return "package";
    return inspection.oldBinaryFile ? "old_binary" : "plain_image";
  }
};

ImageFacts Gather(const std::string& path, protocol::Compression compression) {
  // Size, old binary and wire start empty and are filled below only when they can be obtained.
  ImageFacts facts{path,        firmware::InspectFirmwareFile(path), FileSha256(path), std::nullopt, std::nullopt,
                   compression, std::nullopt};
  std::error_code error;
  // The error_code form of file_size reports failure instead of throwing, so an unreadable size
  // just leaves fileSize empty.
  const std::uint64_t size = std::filesystem::file_size(platform::PathFromUtf8(path), error);
  if (!error) facts.fileSize = size;
  if (facts.inspection.oldBinary) facts.oldBinary = modem::ParseOldBinary(*facts.inspection.oldBinary);
  // Wire estimates exist exactly when the image is loaded, which FactsJson and PrintFacts rely on
  // when they dereference wire.
  if (facts.Loaded()) facts.wire = EstimateWire(facts.inspection.image, compression);
  return facts;
}

ordered_json WireJson(const WireEstimate& w) {
  return {{"segments", w.segments},
          {"bytes", w.bytes},
          {"compressed_bytes", w.compressedBytes ? ordered_json(*w.compressedBytes) : ordered_json()}};
}

ordered_json FactsJson(const ImageFacts& f, int exitStatus) {
  const firmware::ImageInspection& in = f.inspection;
  ordered_json texts = ordered_json::array();
  for (res::TextId text : in.refusals) texts.push_back(res::LoadText(text));
  // The run's text is the last refusal text, and only for a refused file; a readable file that
  // still has refusals lists them in refusal_texts alone.
  ordered_json j = station::JsonResult("image_info", f.path, f.Refused() ? "refused" : "readable", exitStatus,
                              f.Refused() && !texts.empty() ? texts.back() : ordered_json());
  j["refusal_texts"] = texts;
  j["file"] = {{"kind", f.Kind()},
               {"size", f.fileSize ? ordered_json(*f.fileSize) : ordered_json()},
               {"sha256", f.sha256 ? ordered_json(*f.sha256) : ordered_json()}};
  if (f.Loaded()) {
    j["image_size"] = in.image.size();
    j["versions"] = {
        {"bsp", in.bspText},
        {"mmi", in.mmiText},
        {"stack", in.stackText},
        {"nv", TextOrNull(in.nvText)},
        {"bootloader_check",
         {{"base", Character(in.bsp.base)},
          {"standard", Character(in.bsp.standard)},
          {"boot_type", Character(in.bsp.type)},
          {"variant", Character(in.bsp.variant)},
          {"hardware", Hardware(in.bsp)},
          {"bootloader_version", Version(in.bsp.major, in.bsp.minor, in.bsp.build)}}},
        {"mmi_version", Version(in.mmi.major, in.mmi.minor, in.mmi.build)},
        {"mmi_date", TextOrNull(BuildDate(in.mmi))},
        {"stack_version", Version(in.stack.major, in.stack.minor, in.stack.build)}};
    // Gather set f.wire because this branch holds only for a loaded image.
    j["wire"] = {{"compression", f.compression == protocol::Compression::Best ? "best" : "default"},
                 {"whole_image", WireJson(f.wire->wholeImage)},
                 {"stack_part", f.wire->stackPart ? WireJson(*f.wire->stackPart) : ordered_json()}};
  } else {
    // The keys stay present as null, so every file's object has the same shape.
    j["versions"] = nullptr;
    j["wire"] = nullptr;
  }
  if (f.oldBinary) {
    j["old_binary"] = {{"name", in.oldBinaryName},
                       {"header_ok", f.oldBinary->headerOk},
                       {"version", FieldText(f.oldBinary->fields.version)},
                       {"second", FieldText(f.oldBinary->fields.second)},
                       {"third", FieldText(f.oldBinary->fields.third)},
                       {"nv", FieldText(f.oldBinary->nvText)},
                       {"boot", FieldText(f.oldBinary->bootText)}};
  } else {
    j["old_binary"] = nullptr;
  }
  return j;
}

void Row(std::FILE* out, const char* what, const std::string& text) {
  // Empty values print as "(none)", so each row is always shown.
  std::fprintf(out, "  %-14s %s\n", what, text.empty() ? "(none)" : ui::Printable(text).c_str());
}

std::string WireText(const WireEstimate& w) {
  std::string text = std::to_string(w.segments) + " segments, " + std::to_string(w.bytes) + " bytes, ";
  // A missing compressed size prints as "not compressible here".
  return text + (w.compressedBytes ? std::to_string(*w.compressedBytes) + " compressed" : "not compressible here");
}

void PrintFacts(std::FILE* out, const ImageFacts& f) {
  const firmware::ImageInspection& in = f.inspection;
  std::fprintf(out, "File %s:\n", ui::Printable(f.path).c_str());
  const std::string kind = f.Kind();
  // The JSON kind words map to readable names; anything else reads "plain image".
  Row(out, "kind", kind == "package" ? "zip package" : kind == "old_binary" ? "old binary" : "plain image");
  Row(out, "size", f.fileSize ? std::to_string(*f.fileSize) + " bytes" : "");
  Row(out, "SHA-256", f.sha256.value_or(""));
  if (f.Loaded()) {
    std::fprintf(out, "Image (%zu bytes):\n", in.image.size());
    Row(out, "hardware/BSP", in.bspText);
    const firmware::bsp_info_s& b = in.bsp;
    Row(out, "  boot check", "base " + Character(b.base) + ", standard " + Character(b.standard) + ", boot type " +
                                 Character(b.type) + ", variant " + Character(b.variant) + ", hardware " +
                                 Hardware(b) + ", bootloader " + Version(b.major, b.minor, b.build));
    Row(out, "MMI", in.mmiText);
    const std::string date = BuildDate(in.mmi);
    Row(out, "  version", Version(in.mmi.major, in.mmi.minor, in.mmi.build) + (date.empty() ? "" : ", built " + date));
    Row(out, "stack", in.stackText);
    Row(out, "  version", Version(in.stack.major, in.stack.minor, in.stack.build));
    Row(out, "NV", in.nvText);
  }
  if (f.oldBinary) {
    std::fprintf(out, "Old binary %s (for the modem-mode handset):\n", ui::Printable(in.oldBinaryName).c_str());
    Row(out, "header", f.oldBinary->headerOk ? "Velmora VZ New LCD" : "missing");
    Row(out, "version", FieldText(f.oldBinary->fields.version));
    Row(out, "fields", FieldText(f.oldBinary->fields.second) + " " + FieldText(f.oldBinary->fields.third));
    Row(out, "NV", FieldText(f.oldBinary->nvText));
    Row(out, "boot", FieldText(f.oldBinary->bootText));
  }
  if (f.wire) {
    std::fprintf(out, "On the wire (segments of 64 KiB, compressed with %s):\n",
                 f.compression == protocol::Compression::Best ? "libdeflate at level 12" : "zlib's default level");
    Row(out, "whole image", WireText(f.wire->wholeImage));
    // Without a stack part the row says there is nothing after the bootloader area.
    Row(out, "stack part", f.wire->stackPart ? WireText(*f.wire->stackPart) : "nothing after the bootloader area");
  }
  std::fflush(out);
}

}  // namespace

int RunImageInfo(const Options& options) {
  // The encoder the upgrade would take: --compression, else the setting.
  protocol::Compression compression = ui::OpenFrontEndSetup("vzmini-cli", options.registryFile).transfer.compression;
  // When --compression is given it is parsed over the setting's value.
  if (!options.compression.empty()) ui::ParseCompression(options.compression, compression);
  const ImageFacts facts = Gather(options.firmware, compression);
  // Only a refused file fails; a file that holds just an old binary completes.
  const int exitCode = facts.Refused() ? station::kExitFailed : station::kExitCompleted;
  // Under --json the text report goes to standard error instead of standard output.
  PrintFacts(options.json ? stderr : stdout, facts);
  // Each refusal text is also written on its own line, on top of the report.
  for (res::TextId text : facts.inspection.refusals) {
    std::fprintf(stderr, "vzmini-cli: %s\n", ui::Printable(res::LoadText(text)).c_str());
  }
  if (options.json) station::PrintJson(FactsJson(facts, exitCode));
  return exitCode;
}

}  // namespace cli
