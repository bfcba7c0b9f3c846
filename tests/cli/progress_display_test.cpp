// The progress bar is drawn again only when what it shows changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "progress_display.h"

namespace {

// What the display writes, in a temporary file (a memory stream is Linux's alone).
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  std::string Text() {
    std::fflush(file_);
    std::string text(static_cast<std::size_t>(std::ftell(file_)), '\0');
    std::rewind(file_);
    text.resize(std::fread(text.data(), 1, text.size(), file_));
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* file_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ProgressDisplayTest, TerminalBarRedrawsOnlyWhenItMoves) {
  Captured out;
  cli::ProgressDisplay bar(out.file(), true);
  bar.SetRange(0, 400);
  for (int pos : {0, 1, 2, 3, 4, 4, 200, 400, 400, 500}) bar.SetPos(pos);
  const std::string text = out.Text();
  EXPECT_EQ(Count(text, "\r["), 4u) << text;  // 0 %, 1 %, 50 %, 100 %
  EXPECT_NE(text.find("[########################################] 100%"), std::string::npos);

  bar.Clear();
  EXPECT_NE(out.Text().find("\r\033[K"), std::string::npos);
  bar.SetPos(400);  // back on the line after other output
  EXPECT_EQ(Count(out.Text(), "\r["), 5u);
}

TEST(ProgressDisplayTest, PlainLinesWhenNotATerminal) {
  Captured out;
  cli::ProgressDisplay lines(out.file(), false);
  lines.SetRange(0, 3);
  for (int pos : {0, 1, 1, 2, 3}) lines.SetPos(pos);
  lines.SetRange(0, 0);  // an empty range shows 0 %
  lines.SetPos(5);
  EXPECT_EQ(out.Text(), "Progress: 0%\nProgress: 33%\nProgress: 66%\nProgress: 100%\nProgress: 0%\n");
  EXPECT_EQ(out.Text().find('\r'), std::string::npos);
}

}  // namespace

TEST(ProgressDisplayTest, TransferFiguresFollowThePercentage) {
  const std::string figures = "0.5 MiB of 2.0 MiB \u00b7 64.0 KiB/s \u00b7 0:24 left";
  Captured bar;
  cli::ProgressDisplay terminal(bar.file(), true);
  terminal.SetRange(0, 4);
  terminal.SetPos(1);
  terminal.SetDetail(figures);  // a change of the figures alone redraws the bar
  terminal.SetDetail(figures);  // the same figures do not
  EXPECT_EQ(Count(bar.Text(), "\r["), 2u);
  EXPECT_NE(bar.Text().find(" 25%  " + figures + "\033[K"), std::string::npos) << bar.Text();

  Captured lines;
  cli::ProgressDisplay plain(lines.file(), false);
  plain.SetRange(0, 4);
  plain.SetDetail(figures);  // shown with the next percentage, not as a line of its own
  plain.SetPos(1);
  EXPECT_EQ(lines.Text(), "Progress: 25%  " + figures + "\n");
}
