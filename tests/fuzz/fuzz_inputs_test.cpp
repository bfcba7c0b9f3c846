// The stored inputs of every fuzz target, fed to its entry function as the libFuzzer program
// feeds them: the seed corpus, and every input that once made the target fail (kept in
// fuzz/regressions/<target>/, see docs/reliability.md). A fault ends the test binary with the
// sanitizer's or the entry's report naming the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_entries.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  vzfuzz::Entry entry;
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target kTargets[] = {
    {"receive_ring", vzfuzz::receive_ring::FuzzOne},
    {"reg_file", vzfuzz::reg_file::FuzzOne},
    {"handset_replies", vzfuzz::handset_replies::FuzzOne},
    {"download_reply", vzfuzz::download_reply::FuzzOne},
    {"image_versions", vzfuzz::image_versions::FuzzOne},
    {"image_scan", vzfuzz::image_scan::FuzzOne},
    {"package_zip", vzfuzz::package_zip::FuzzOne},
    {"settings", vzfuzz::settings::FuzzOne},
#ifdef VZ_FUZZ_WITH_SIM
    {"sim_requests", vzfuzz::sim_requests::FuzzOne},
#endif
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StoredInputs : public ::testing::TestWithParam<Target> {};

TEST_P(StoredInputs, PassTheEntryFunction) {
  const Target& target = GetParam();
  const fs::path root = VZ_FUZZ_DIR;
  const auto seeds = FilesIn(root / "corpus" / target.name);
  ASSERT_FALSE(seeds.empty()) << "no seed corpus in " << (root / "corpus" / target.name);
  auto inputs = seeds;
  const auto regressions = FilesIn(root / "regressions" / target.name);
  inputs.insert(inputs.end(), regressions.begin(), regressions.end());
  for (const fs::path& input : inputs) {
    // Named before it runs: a fault ends the process without the test's own report.
    std::printf("input %s\n", input.string().c_str());
    std::fflush(stdout);
    const std::vector<std::uint8_t> bytes = Bytes(input);
    // The exact size on the heap, so that a read past the input's end is seen.
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    EXPECT_EQ(target.entry(copy.get(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, StoredInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
