// Package entry names: conversion from the archive, sanitising and the name prefixes.
#include <gtest/gtest.h>

#include "entry_name.h"

using namespace firmware;

namespace {

TEST(EntryName, SanitisingStripsClimbsRootsAndDrivesUntilNothingChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"VZ_old.bin", "VZ_old.bin"},
      {"/VZ_old.bin", "VZ_old.bin"},
      {"\\VZ_old.bin", "VZ_old.bin"},
      {"C:VZ_old.bin", "VZ_old.bin"},
      {"C:\\VZ_old.bin", "VZ_old.bin"},
      {"//\\C:/VZ_old.bin", "VZ_old.bin"},
      {"a/../VZ_old.bin", "VZ_old.bin"},
      {"a\\..\\VZ_old.bin", "VZ_old.bin"},
      {"a\\../VZ_old.bin", "VZ_old.bin"},
      {"a/..\\VZ_old.bin", "VZ_old.bin"},
      {"/../../x/../VZ_old.bin", "VZ_old.bin"},
      {"x/../C:/../VZ_old.bin", "../VZ_old.bin"},
      {"/C:/../VZ_old.bin", "VZ_old.bin"},  // the climb is cut in the same pass as the slash
      // A climb at the very start has no separator before it and stays.
      {"../VZ_old.bin", "../VZ_old.bin"},
      {"..\\VZ_old.bin", "..\\VZ_old.bin"},
      // Folder parts stay, so an entry inside a folder matches no prefix.
      {"fw/SOCMN_x.bin", "fw/SOCMN_x.bin"},
      {"VZ_a/..", "VZ_a/.."},
      {"\xC3\xA9:VZ_x", "VZ_x"},  // a drive letter is one character, not one byte
  };
  for (const auto& [raw, clean] : cases) EXPECT_EQ(SanitiseEntryName(raw), clean) << raw;
}

TEST(EntryName, ArchiveNamesAreReadAsUtf8) {
  EXPECT_EQ(EntryNameFromArchive("VZ_\xC3\xA9.bin"), "VZ_\xC3\xA9.bin");
  EXPECT_EQ(EntryNameFromArchive("VZ_\xE9.bin"), "VZ_\xEF\xBF\xBD.bin");  // a Latin-1 byte
  EXPECT_EQ(EntryNameFromArchive("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong '/'
  EXPECT_EQ(EntryNameFromArchive("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}

TEST(EntryName, PrefixesAreCaseSensitive) {
  EXPECT_TRUE(IsOldBinaryName("VZ_x"));
  EXPECT_FALSE(IsOldBinaryName("vz_x"));
  EXPECT_FALSE(IsOldBinaryName("VZM_v2"));
  EXPECT_TRUE(IsImageName("SOCMN_x"));
  EXPECT_TRUE(IsImageName("VZM_v2"));
  EXPECT_FALSE(IsImageName("VZM_V2"));
  EXPECT_FALSE(IsImageName("SOCMN"));
  EXPECT_FALSE(IsImageName("fw/SOCMN_x"));
}

}  // namespace
