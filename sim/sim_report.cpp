/*
 * Writes a SimReport and what the loader received as one JSON object through JsonWriter, and gives
 * the SHA-256 hex and the atomic file write used with it. to_json writes the heard members first,
 * then the counters, then the loader's setup, frames, bad frames, image and finish slots. Parts
 * the loader does not have yet are written as null, so every report has the same keys.
 */
#include "sim_report.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "json_writer.h"

namespace vzsim {
namespace {

// For example 10 gives "0x0a".
std::string hex_code(unsigned char code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", code);
  return text;
}

// An absent slot is written as null instead of leaving its key out.
void write_slot(JsonWriter& json, const std::string& key, const std::optional<FinishSlot>& slot) {
  if (!slot) {
    json.null(key);
    return;
  }
  json.begin_object(key).value("text", slot->text).value("date", slot->date).end_object();
}

}  // namespace

void HeardRecord::write_heard(JsonWriter& json) const {
  json.value("outcome", outcome);
  json.begin_array("at_commands");
  for (const AtRecord& at : at_commands)
    json.begin_object().value("command", at.command).value("speed", at.speed).end_object();
  json.end_array();
  json.begin_array("speeds_seen");
  for (unsigned s : speeds_seen) json.value("", s);
  json.end_array();
  json.value("ignored_bytes", ignored_bytes);
}

// Keeps speeds in the order first seen, without duplicates; 115200, 9600, 115200 gives 115200,
// 9600.
void HeardRecord::saw_speed(unsigned speed) {
  if (std::find(speeds_seen.begin(), speeds_seen.end(), speed) == speeds_seen.end()) speeds_seen.push_back(speed);
}

std::string SimReport::to_json(const DownloadLoader& loader) const {
  JsonWriter json;
  json.begin_object();
  json.value("personality", "handset");
  write_heard(json);
  json.value("resets", resets);
  json.value("reboots", reboots);
  json.value("upgrades_completed", upgrades_completed);
  json.value("swaps", swaps);
  // mode and setup come from the loader only once its setup is done; before that both are null.
  if (loader.setup_done()) {
    json.value("mode", loader.mode());
    json.begin_object("setup")
        .value("mode", loader.mode())
        .value("segment_size", kSegmentSize)
        .value("image_size", loader.image_size())
        .value("total_segments", loader.total_segments())
        .end_object();
  } else {
    json.null("mode").null("setup");
  }
  json.begin_array("frames");
  for (const FrameRecord& f : loader.frames()) {
    json.begin_object()
        .value("cmd", std::string(1, f.cmd))
        .value("seg", unsigned(f.seg))
        .value("body", f.body)
        .value("raw_body", f.raw_body)
        .value("retransmission", f.retransmission);
    // A zero reply byte means no reply: reply and code are both null, and code is written only
    // with a reply.
    if (f.reply) json.value("reply", std::string(1, f.reply)).value("code", hex_code(f.code));
    else json.null("reply").null("code");
    // An empty fault is written as null.
    if (f.fault.empty()) json.null("fault");
    else json.value("fault", f.fault);
    json.end_object();
  }
  json.end_array();
  json.begin_array("bad_frames");
  for (const BadFrameRecord& b : loader.bad_frames())
    json.begin_object().value("code", hex_code(b.code)).value("reason", b.reason).end_object();
  json.end_array();
  // The image block appears only after setup; its sha256 covers the bytes received so far, whether
  // or not the image is complete.
  if (loader.setup_done()) {
    json.begin_object("image")
        .value("size", uint64_t(loader.image().size()))
        .value("received_segments", uint64_t(loader.received_segments()))
        .value("complete", loader.complete())
        .value("sha256", sha256_hex(loader.image()))
        .value("nv", loader.image_nv_text())
        .end_object();
  } else {
    json.null("image");
  }
  // finish_slots is an object once slot a exists, and slot b may still be null inside it.
  if (loader.slot_a()) {
    json.begin_object("finish_slots");
    write_slot(json, "a", loader.slot_a());
    write_slot(json, "b", loader.slot_b());
    json.end_object();
  } else {
    json.null("finish_slots");
  }
  json.value("nv_rebuild_needed", nv_rebuild_needed);
  json.value("nvm_build", nvm_build);
  json.end_object();
  return json.text();
}

std::string sha256_hex(const std::vector<unsigned char>& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Returns an empty string when digesting fails; otherwise each of the length bytes becomes two
  // hex digits, so SHA-256's 32 bytes give 64 characters.
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  char pair[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

bool write_file_atomically(const std::string& path, const std::string& text, std::string& error) {
  // The pid-suffixed temporary file is renamed over path in one step, and it is removed again when
  // writing or renaming fails.
  const std::string temp = path + ".new." + std::to_string(getpid());
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out || rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vzsim
