/*
 * Builds firmware files for tests. MakeImage and MakeOldBinary fill a buffer from a fixed-seed
 * pseudo-random sequence, so a given size always yields the same bytes, and then write version
 * texts at set offsets. WriteFile stores a buffer as a binary file, and Sha256Hex hashes bytes
 * through OpenSSL and returns lower-case hex.
 */
#include "firmware_file.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace test {

std::vector<std::uint8_t> MakeImage(std::size_t size, const ImageVersions& versions) {
  std::vector<std::uint8_t> image(size);
  std::uint32_t seed = 12345;
  for (auto& byte : image) {
    // Only the top byte of each linear congruential step is kept, because the low bits of such a
    // generator repeat with a short period.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  auto put = [&](std::size_t offset, const std::string& text) {
    // The terminating NUL is copied as well, so each text ends inside the image instead of running
    // into the random bytes after it.
    std::memcpy(image.data() + offset, text.c_str(), text.size() + 1);
  };
  // The version texts other than the bootloader's lie in the stack part (after the 128 KiB
  // bootloader area) when there is one: the handset reads them from what it receives.
  const std::size_t stackPart = size > 0x20000 + 4096 ? 0x20000 : 0;
  put(85, versions.bsp);
  put(stackPart + 1000, "A0712639-C1F7-43ad-887E-42BA1473A4BB" + versions.stack);
  put(stackPart + 1500, versions.mmi);
  if (!versions.nv.empty()) put(stackPart + 2000, "NV_VER" + versions.nv);
  return image;
}

std::vector<std::uint8_t> MakeOldBinary(std::size_t size, const std::string& version) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t seed = 4242;
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  // Unlike the copy in MakeImage, this one leaves out the NUL, so the texts that need one append
  // it explicitly, as at p + 39 and 0x8000.
  auto put = [&](std::size_t offset, const std::string& text) { std::memcpy(bytes.data() + offset, text.data(), text.size()); };
  put(28, "Velmora VZ New LCD");
  const std::size_t p = 300;
  // The blank lands at 299 so that the version itself starts at 300.
  put(p - 1, " " + version);
  put(p + 15, "MMI_0000001");
  put(p + 27, "20160321");
  put(p + 39, std::string("NV_01.0000") + '\0');
  put(0x8000, std::string("DW_VER1.00") + '\0');
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::string Sha256Hex(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // For SHA-256, length comes back as 32, which gives 64 hex characters.
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace test
