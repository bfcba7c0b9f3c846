/*
 * Prints, for a reader, the handset's versions, the image's versions and, when the report holds
 * one, the rules' upgrade decision. PrintDecision writes the handset side with its emergency flag,
 * then the image side through the shared PrintSide helper, then the MMI comparison and either the
 * allowed transfer's size or the refusal verdict with its text. The port, the file name, the
 * version texts and the refusal text all pass through ui::Printable before they reach the stream.
 */
#include "decision_print.h"

#include "res/text_table.h"
#include "station/run_result.h"
#include "ui/printable_text.h"

namespace cli {
namespace {

using res::TextId;

void PrintSide(std::FILE* out, const VersionTexts& v) {
  const auto row = [out](const char* what, const std::string& text) {
    // An empty version text prints as "(unknown)", so a side that was not read still gets its four
    // rows.
    std::fprintf(out, "  %-14s %s\n", what, text.empty() ? "(unknown)" : ui::Printable(text).c_str());
  };
  row("hardware/BSP", v.bsp);
  row("MMI", v.mmi);
  row("stack", v.stack);
  row("NV", v.nv);
}

}  // namespace

void PrintDecision(std::FILE* out, const AttemptReport& r, const std::string& firmware) {
  std::fprintf(out, "Handset on %s at %d baud:\n", ui::Printable(r.port).c_str(), r.speed);
  PrintSide(out, r.handset);
  std::fprintf(out, "  %-14s %s\n", "emergency mode", r.emergency ? "yes" : "no");
  std::fprintf(out, "Image %s:\n", ui::Printable(firmware).c_str());
  PrintSide(out, r.image);
  // Without a decision only the two sides are printed, and the function returns before the flush
  // at its end.
  if (!r.decision) return;
  const UpgradeDecision& d = *r.decision;
  // Any MMI comparison other than Newer, Same or Older keeps this wording.
  const char* mmi = "cannot be compared with";
  if (d.mmi == MmiComparison::Newer) mmi = "is newer than";
  if (d.mmi == MmiComparison::Same) mmi = "is the same as";
  if (d.mmi == MmiComparison::Older) mmi = "is older than";
  std::fprintf(out, "The image's MMI version %s the handset's.\n", mmi);
  if (d.allowed) {
    std::fprintf(out, "Decision: upgrade allowed; %s: %u segments, %llu bytes; NV rebuild: %s\n",
                 d.wholeImage ? "the whole image with the bootloader" : "the stack part only", d.segments,
                 static_cast<unsigned long long>(d.bytes), d.nvRebuild ? "yes" : "no");
  } else {
    // The separator ": " and the refusal text are added only when the decision carries a text, so
    // a refusal with TextId::None prints just the verdict word in parentheses.
    std::fprintf(out, "Decision: refused (%s)%s%s\n", station::VerdictWord(station::VerdictOf(d)), d.refusal == TextId::None ? "" : ": ",
                 d.refusal == TextId::None ? "" : ui::Printable(res::LoadText(d.refusal)).c_str());
  }
  std::fflush(out);
}

}  // namespace cli
