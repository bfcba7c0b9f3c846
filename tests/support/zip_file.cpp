/*
 * Builds a new zip file from the given items, one entry per ZipItem in order. Each entry is
 * opened, written and closed before the next is started. If any step fails, the archive is closed
 * and std::runtime_error is thrown.
 */
#include "zip_file.h"

#include <zip.h>

#include <stdexcept>

namespace test {

void WriteZip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64 failed");
  for (const ZipItem& item : items) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2016;
    info.tmz_date.tm_mon = 2;
    info.tmz_date.tm_mday = 21;
    // Method 0 stores an empty entry as it is, so both of its sizes stay 0. Entries with data are
    // deflated at the fastest level.
    const int method = item.data.empty() ? 0 : Z_DEFLATED;
    if (zipOpenNewFileInZip64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_BEST_SPEED, 0) != ZIP_OK ||
        zipWriteInFileInZip(zip, item.data.data(), static_cast<unsigned>(item.data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      zipClose(zip, nullptr);
      throw std::runtime_error("writing a zip entry failed");
    }
  }
  zipClose(zip, nullptr);
}

}  // namespace test
