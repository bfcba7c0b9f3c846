/*
 * Computes the same digest through the Windows CNG (bcrypt) API: the file is read in the same
 * pieces and finished into a fixed 32-byte SHA-256, turned into hex by the shared DigestHex. The
 * Algorithm and Hash holders release their handles on every return, and hash, declared after
 * algorithm, is destroyed before the provider it was created from.
 */
#include "file_digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "file_digest_text.h"
#include "platform/files.h"

namespace cli {
namespace {

constexpr ULONG kSha256Size = 32;

// Owns the provider handle so that each early return closes it.
struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~Algorithm() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
};

struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~Hash() {
    if (handle) BCryptDestroyHash(handle);
  }
};

}  // namespace

std::optional<std::string> FileSha256(const std::string& path) {
  std::uint64_t size = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFile(path, size), &std::fclose);
  if (!file) return std::nullopt;
  Algorithm algorithm;
  Hash hash;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0))) {
    return std::nullopt;
  }
  std::vector<unsigned char> piece(kDigestPieceSize);
  std::size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
    // got is at most kDigestPieceSize, one MiB, so the cast to ULONG keeps its value.
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.handle, piece.data(), static_cast<ULONG>(got), 0))) return std::nullopt;
  }
  // The loop also ends on a read error, which ferror separates from end of file.
  if (std::ferror(file.get())) return std::nullopt;
  unsigned char digest[kSha256Size];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, digest, kSha256Size, 0))) return std::nullopt;
  return DigestHex(digest, kSha256Size);
}

}  // namespace cli
