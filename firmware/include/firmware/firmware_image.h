#pragma once
// The firmware file the user chose, turned into the image held in memory: a plain image or a
// zip package (image entry "SOCMN_..." or "VZM_v...", optional old binary "VZ_..." for the
// modem-mode upgrade), the send window and its segment count.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "firmware/firmware_host.h"
#include "firmware/firmware_versions.h"

namespace firmware {

class OldBinaryRunFolder;
class ZipPackage;

class CFirmwareImage {
 public:
  // Largest accepted image, inclusive (29 MiB).
  static constexpr std::uint64_t kMaxImageSize = 0x1D00000;
  static constexpr std::uint64_t kSegmentSize = 65536;

  CFirmwareImage(FirmwareHost& host, CFirmwareVersions& versions);
  ~CFirmwareImage();
  CFirmwareImage(const CFirmwareImage&) = delete;
  CFirmwareImage& operator=(const CFirmwareImage&) = delete;

  // Worker thread, on the dialog's file check: looks for an old binary (a plain file named "VZ_..." or a
  // package entry unpacked into the temporary folder) and refuses one while a handset of this
  // model is connected. False: a refusal was posted.
  bool check_chosen_file();

  // Worker thread, start request: puts the image into memory, scans its versions and counts
  // the segments. False: the refusal texts were posted (the specific one, then 57361), or
  // the attempt was ended through Disconnect.
  bool load_image();

  bool open_image_file();
  bool check_package_bsp();
  void free_package_buffer();
  // Deletes a folder with everything in it; a symbolic link is removed, never followed.
  static bool delete_folder_tree(const std::string& folder);

  // Segments of 65536 bytes in a send window of `size` bytes (the last one may be short).
  static std::uint32_t CountSegments(std::uint64_t size);

  // Disconnect's share: closes the file and frees every image buffer.
  void ReleaseImage();
  // ResetUpgradeState's share: the package buffer's bookkeeping, m_bOldBinary, the send window.
  void ResetUpgradeState();

  std::FILE* m_fileImage = nullptr;  // the plain image, open for reading
  bool m_bFileOpen = false;          // stays open after a successful load until the next load
  std::uint8_t* m_pImageBase = nullptr;
  std::uint8_t* m_pSendPtr = nullptr;
  std::uint64_t m_nImageSize = 0;
  std::uint64_t m_nSendSize = 0;
  bool m_bImageBufOwned = false;  // the plain file's buffer is allocated
  std::unique_ptr<std::uint8_t[]> m_pPackageBuf;
  bool m_bPackageBufOwned = false;
  std::uint64_t m_nPackageBufSize = 0;
  bool m_bFromPackage = false;  // the image came from a package and is already in memory
  bool m_bOldBinary = false;
  std::string m_strOldBinaryPath;  // read by the modem-mode upgrade
  std::string m_strTempFolder;     // this run's folder of unpacked old binaries
  std::uint32_t m_nTotalSegments = 0;

 private:
  bool unpack_old_binary(ZipPackage& zip, const std::string& entry_name);
  bool read_image_file();
  void close_image_file();
  void free_image_buffer();
  bool fail_load();
  void refuse(res::TextId text);
  void Log(const std::string& text, platform::COLORREF colour = platform::kColourError);

  FirmwareHost& m_host;
  CFirmwareVersions& m_versions;
  std::unique_ptr<std::uint8_t[]> m_imageBuffer;  // the plain file's buffer
  // Made at the first unpacking; removed with the old binaries in it when the image ends.
  std::unique_ptr<OldBinaryRunFolder> m_runFolder;
};

}  // namespace firmware
