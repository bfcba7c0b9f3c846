/*
 * Renders the modem handset's record as JSON through JsonWriter. The top level names the
 * personality, calls write_heard, and lists the restarts and the current mode. It then nests a
 * "modem" object holding the reads, erased sectors, the head, the image with its blocks and gaps,
 * the refused packets and the three command flags.
 */
#include "modem_report.h"

#include <algorithm>
#include <cstdio>

#include "json_writer.h"

namespace vzsim {
namespace {

// Two lowercase digits per byte: {0x0a, 0xff} gives "0aff".
std::string hex(const std::vector<unsigned char>& bytes) {
  std::string text;
  char pair[3];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

// For example, 0xd1 gives "0xd1"; its five characters fit in the buffer.
std::string hex_code(unsigned char code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", code);
  return text;
}

}  // namespace

std::string ModemReport::to_json(ModemMode mode, const ModemFlash& flash) const {
  JsonWriter json;
  json.begin_object();
  json.value("personality", "modem");
  write_heard(json);
  json.begin_array("restarts");
  // Array items take an empty key.
  for (ModemMode m : restarts) json.value("", modem_mode_name(m));
  json.end_array();
  json.value("mode", modem_mode_name(mode));

  json.begin_object("modem");
  json.begin_array("reads");
  for (const ModemReadRecord& r : reads) json.begin_object().value("address", r.address).value("length", r.length).end_object();
  json.end_array();
  json.begin_array("erased_sectors");
  for (unsigned s : flash.erased_sectors()) json.value("", s);
  json.end_array();
  // With no head received, the key is written as null rather than left out.
  if (head) {
    json.begin_object("head")
        .value("size", uint64_t(head->size()))
        .value("sha256", sha256_hex(*head))
        .value("hex", hex(*head))
        .end_object();
  } else {
    json.null("head");
  }
  json.value("heads", heads);
  // Left open so blocks and gaps nest inside it; it is closed after the gaps.
  json.begin_object("image")
      .value("address", kModemImageAddress)
      .value("size", uint64_t(flash.image().size()))
      .value("sha256", sha256_hex(flash.image()));
  json.begin_array("blocks");
  for (const FlashBlock& b : flash.blocks()) json.begin_object().value("address", b.address).value("length", b.length).end_object();
  json.end_array();
  json.begin_array("gaps");
  for (const FlashBlock& g : flash.gaps()) json.begin_object().value("address", g.address).value("size", g.length).end_object();
  json.end_array();
  json.end_object();
  json.begin_array("bad_packets");
  for (const ModemBadPacket& b : bad_packets)
    json.begin_object()
        .value("command", hex_code(b.packet.command))
        .value("argument", unsigned(b.packet.argument))
        .value("address", b.packet.address)
        .value("reason", b.reason)
        .end_object();
  json.end_array();
  json.value("dir_erase", dir_erase);
  json.value("sys_reset", sys_reset);
  json.value("usb_download", usb_download);
  json.end_object();

  json.end_object();
  return json.text();
}

}  // namespace vzsim
