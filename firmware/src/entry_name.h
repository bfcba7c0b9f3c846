#pragma once
// Names of the entries of a firmware package: conversion, sanitising and what a name marks.
#include <string>
#include <string_view>

namespace firmware {

// The archive's 8-bit entry name read as UTF-8; a byte that does not begin a well-formed
// UTF-8 sequence becomes U+FFFD.
std::string EntryNameFromArchive(std::string_view raw);

// Strips, until nothing changes, a leading drive letter with its colon, a leading slash or
// backslash, and everything up to and including the first "\..\", "\../", "/../" or "/..\".
// Folder parts inside the name stay.
std::string SanitiseEntryName(std::string name);

// Prefixes compared case-sensitively at the start of the name.
bool IsOldBinaryName(std::string_view name);  // "VZ_": firmware of the legacy handset
bool IsImageName(std::string_view name);      // "SOCMN_" or "VZM_v": the image of this model

}  // namespace firmware
