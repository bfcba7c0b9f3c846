/*
 * Hashes a regular file with OpenSSL's EVP interface: the file is opened through
 * platform::OpenRegularFile, fed to the digest in pieces of kDigestPieceSize bytes and the result
 * turned into hex by DigestHex. Any failure along the way gives nullopt.
 */
#include "file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "file_digest_text.h"
#include "platform/files.h"

namespace cli {

std::optional<std::string> FileSha256(const std::string& path) {
  std::uint64_t size = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFile(path, size), &std::fclose);
  if (!file) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> piece(kDigestPieceSize);
  std::size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
    if (EVP_DigestUpdate(context.get(), piece.data(), got) != 1) return std::nullopt;
  }
  // fread returns 0 at end of file and on error alike, so ferror tells a failed read from a
  // finished one.
  if (std::ferror(file.get())) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  return DigestHex(digest, length);
}

}  // namespace cli
