// Loading the chosen firmware file: plain image or zip package.
#include "firmware/firmware_image.h"

#include <ctime>
#include <filesystem>
#include <new>

#include "entry_name.h"
#include "old_binary_folder.h"
#include "old_binary_run_folder.h"
#include "platform/files.h"
#include "platform/format.h"
#include "res/text_table.h"
#include "zip_package.h"

namespace firmware {
namespace {

using res::TextId;

// An entry with both sizes zero is taken as a folder and skipped; an empty file entry is skipped
// the same way.
bool IsFolderEntry(const ZipEntry& entry) {
  return entry.compressed_size == 0 && entry.uncompressed_size == 0;
}

std::string PackageName(const ZipEntry& entry) { return SanitiseEntryName(EntryNameFromArchive(entry.name)); }

}  // namespace

CFirmwareImage::CFirmwareImage(FirmwareHost& host, CFirmwareVersions& versions)
    : m_host(host), m_versions(versions) {}

CFirmwareImage::~CFirmwareImage() { ReleaseImage(); }

void CFirmwareImage::Log(const std::string& text, platform::COLORREF colour) {
  m_host.Log(text, colour, platform::LOG_PLAIN);
}

void CFirmwareImage::refuse(TextId text) {
  m_host.Refused(text, true);
}

// Worked: 65536 bytes give 1 segment, 65537 give 2, and 0 gives 0.
std::uint32_t CFirmwareImage::CountSegments(std::uint64_t size) {
  return static_cast<std::uint32_t>(size / kSegmentSize + (size % kSegmentSize != 0 ? 1 : 0));
}

bool CFirmwareImage::check_chosen_file() {
  // Dropping an earlier package image first also clears m_pImageBase and m_pSendPtr when they
  // pointed into it.
  free_package_buffer();
  Log("Open Btn press\n");
  const std::string& path = m_host.FilePath();
  ZipPackage zip;
  const bool archive = zip.Open(path);
  m_bFromPackage = false;

  if (!archive) {
    const std::u8string file = platform::PathFromUtf8(path).filename().u8string();
    const std::string name(file.begin(), file.end());
    // For a plain file only the last path component decides; a file not named "VZ_..." passes with
    // m_bOldBinary left as it was.
    if (!IsOldBinaryName(name)) return true;
    m_bOldBinary = true;
    m_strOldBinaryPath = path;
    Log(platform::StrFormat("old binary path = %s", path.c_str()), platform::kColourBlack);
    // With no handset connected, the old binary is kept for the modem-mode upgrade; with one
    // connected, it is refused.
    if (!m_host.HandsetFound()) return true;
    Log("WM_USER_BTN_CTRLoccur\n");
    refuse(TextId::IncompatibleBinary);
    return false;
  }

  const std::uint64_t count = zip.EntryCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    ZipEntry entry;
    if (!zip.VisitEntry(i, entry)) {
      zip.Close();
      m_host.DisconnectShowing(TextId::PackageUnreadable);
      m_bOldBinary = false;
      return false;
    }
    if (IsFolderEntry(entry)) continue;
    // The size limit applies to every non-folder entry before its name is looked at, so one
    // oversized entry of any kind refuses the whole package.
    if (entry.uncompressed_size > kMaxImageSize) {
      Log("IDS_FILE_SIZE_BIG occur\n");
      refuse(TextId::IDS_FILE_SIZE_BIG);
      return false;
    }
    const std::string name = PackageName(entry);
    if (!IsOldBinaryName(name)) continue;
    // This refusal applies only to a package whose single entry is the old binary; a package with
    // other entries still has it unpacked.
    if (m_host.HandsetFound() && count == 1) {
      Log("WM_USER_BTN_CTRLoccur\n");
      refuse(TextId::IncompatibleBinary);
      return false;
    }
    // In a one-entry package the unpacking decides the result; in a larger one the loop goes on
    // after either outcome and the method ends true.
    if (unpack_old_binary(zip, name)) {
      m_bOldBinary = true;
      if (count == 1) return true;
    } else {
      m_host.DisconnectShowing(TextId::PackageUnreadable);
      m_bOldBinary = false;
      if (count == 1) return false;
    }
  }
  zip.Close();
  return true;
}

// Each unpacking starts from an empty folder of this run's own, so only the run's latest old
// binary remains, and other runs' stay. The file is written only inside the fresh time-named
// subfolder.
bool CFirmwareImage::unpack_old_binary(ZipPackage& zip, const std::string& entry_name) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);

  // The run folder is made once and reused; a new one is made only when there is none or its path
  // is empty.
  if (!m_runFolder || m_runFolder->Path().empty()) m_runFolder = std::make_unique<OldBinaryRunFolder>();
  m_strTempFolder = m_runFolder->Path();
  if (m_strTempFolder.empty()) return false;
  delete_folder_tree(m_strTempFolder);
  platform::MakePrivateFolder(m_strTempFolder);
  const std::string subfolder = m_strTempFolder + TimeFolderName(local);
  delete_folder_tree(subfolder);
  platform::MakePrivateFolder(subfolder);

  m_strOldBinaryPath = subfolder + entry_name;
  // Extraction goes ahead only when IsRealFolder accepts both folders and LiesInside accepts the
  // target, since a sanitised entry name may still hold folder parts.
  if (!IsRealFolder(m_strTempFolder) || !IsRealFolder(subfolder) || !LiesInside(subfolder, m_strOldBinaryPath)) {
    return false;
  }
  // A zero result from ExtractToFile counts as success.
  return zip.ExtractToFile(m_strOldBinaryPath) == 0;
}

bool CFirmwareImage::load_image() {
  free_package_buffer();
  Log("Open Btn press\n");
  ZipPackage zip;
  const bool archive = zip.Open(m_host.FilePath());
  m_bFromPackage = false;

  if (archive) {
    const std::uint64_t count = zip.EntryCount();
    for (std::uint64_t i = 0; i < count; ++i) {
      ZipEntry entry;
      if (!zip.VisitEntry(i, entry)) {
        zip.Close();
        m_host.DisconnectShowing(TextId::PackageUnreadable);
        return false;
      }
      if (IsFolderEntry(entry)) continue;
      if (entry.uncompressed_size > kMaxImageSize) {
        Log("IDS_FILE_SIZE_BIG occur\n");
        refuse(TextId::IDS_FILE_SIZE_BIG);
        return false;
      }
      const std::string name = PackageName(entry);
      // Old binaries belong to check_chosen_file; here they are skipped so that only image entries
      // are loaded.
      if (IsOldBinaryName(name)) continue;
      if (!IsImageName(name)) {
        Log("바이너리 이름이 VZ_ or VZM_가 아님\n");
        refuse(TextId::ForeignPackageEntry);
        free_package_buffer();
        return false;
      }
      const auto size = static_cast<std::size_t>(entry.uncompressed_size);
      std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
      if (!buffer) continue;
      // A later image entry replaces an earlier one: the last in archive order is the image.
      m_pPackageBuf = std::move(buffer);
      m_bPackageBufOwned = true;
      m_nPackageBufSize = entry.uncompressed_size;
      if (zip.ExtractToBuffer(m_pPackageBuf.get(), m_nPackageBufSize) != 0) {
        zip.Close();
        m_host.DisconnectShowing(TextId::PackageUnreadable);
        return false;
      }
      m_bFromPackage = true;
    }
    zip.Close();
    // The load is refused when the package has no image entry or the image fails the BSP check.
    if (!m_bFromPackage || !check_package_bsp()) return fail_load();
    // A package image is sent whole, with the base and the send pointer both at the buffer start.
    m_pImageBase = m_pSendPtr = m_pPackageBuf.get();
    m_nImageSize = m_nSendSize = m_nPackageBufSize;
  } else if (!open_image_file()) {
    return fail_load();
  }

  // A package image is already in memory, so only the plain file is read here; open_image_file has
  // just sized and allocated its buffer.
  if ((m_bFromPackage || read_image_file()) && m_versions.scan_image_versions(m_pSendPtr, m_nSendSize)) {
    // Counted over the whole image; check_bsp_version sets it again when it chooses the send
    // window.
    m_nTotalSegments = CountSegments(m_nSendSize);
    return true;
  }
  close_image_file();
  free_image_buffer();
  return fail_load();
}

// Posts the general refusal that follows each specific one, so a failed load shows two texts in
// order.
bool CFirmwareImage::fail_load() {
  Log("WM_USER_BTN_CTRLoccur\n");
  refuse(TextId::IncompatibleBinary);
  return false;
}

bool CFirmwareImage::open_image_file() {
  // A file left open by the previous successful load is closed and its buffer freed before the new
  // file is opened.
  if (m_bFileOpen) {
    close_image_file();
    free_image_buffer();
  }

  // Only a regular file: a folder, a device or a pipe given as the file cannot be read as an
  // image (and a FIFO is not waited on).
  std::uint64_t length = 0;
  std::FILE* file = platform::OpenRegularFile(m_host.FilePath(), length);
  if (!file) {
    Log("WM_USER_BTN_CTRL BTN_ENABLE IDS_FILE_OPEN_FAIL occur\n");
    refuse(TextId::IDS_FILE_OPEN_FAIL);
    return false;
  }
  m_fileImage = file;
  m_bFileOpen = true;
  // The sizes are recorded before the size check, so a file that is too large leaves them set
  // while the file is closed.
  m_nImageSize = m_nSendSize = length;

  if (length > kMaxImageSize) {
    close_image_file();
    Log("WM_USER_BTN_CTRL BTN_ENABLE IDS_FILE_SIZE_BIG occur\n");
    refuse(TextId::IDS_FILE_SIZE_BIG);
    return false;
  }

  // The nothrow allocation turns an allocation failure into the IDS_MEM_ALLOC_FAIL refusal; the
  // pointers are set first and are null on that path.
  m_imageBuffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]);
  m_pImageBase = m_pSendPtr = m_imageBuffer.get();
  if (!m_imageBuffer) {
    m_bImageBufOwned = false;
    Log("WM_USER_BTN_CTRL BTN_ENABLE IDS_MEM_ALLOC_FAIL occur\n");
    refuse(TextId::IDS_MEM_ALLOC_FAIL);
    return false;
  }
  m_bImageBufOwned = true;
  return true;
}

// The plain file into its buffer, whole. A file that yields fewer bytes than its length
// (changed or unreadable since it was opened) is refused like one that cannot be opened.
bool CFirmwareImage::read_image_file() {
  const std::size_t size = static_cast<std::size_t>(m_nSendSize);
  if (std::fread(m_pSendPtr, 1, size, m_fileImage) == size) return true;
  Log("WM_USER_BTN_CTRL BTN_ENABLE IDS_FILE_OPEN_FAIL occur\n");
  refuse(TextId::IDS_FILE_OPEN_FAIL);
  return false;
}

bool CFirmwareImage::check_package_bsp() {
  // Bytes past the buffer stay zero. Worked: a 100-byte package fills text[0..14] from offsets
  // 85..99, and the rest of text stays zero.
  char text[sizeof(bsp_info_s::text)] = {};
  for (std::size_t i = 0; i < sizeof(text); ++i) {
    const std::uint64_t at = CFirmwareVersions::kBspOffset + i;
    if (at < m_nPackageBufSize) text[i] = static_cast<char>(m_pPackageBuf[at]);
  }
  const bool passed = m_versions.parse_bsp_ver({text, sizeof(text)}, BspSide::PackageCheck);
  Log(platform::StrFormat("zipped bianry check parse bsp ver : %s\n", passed ? "pass" : "fail"),
      platform::kColourBlack);
  return passed;
}

void CFirmwareImage::free_package_buffer() {
  const std::uint8_t* freed = m_pPackageBuf.get();
  // Clears the image pointers only when they point into this buffer, so they never outlive it; a
  // pointer into the plain file's buffer is left alone.
  if (freed && m_pImageBase == freed) m_pImageBase = m_pSendPtr = nullptr;
  m_pPackageBuf.reset();
  m_bPackageBufOwned = false;
  m_nPackageBufSize = 0;
}

void CFirmwareImage::close_image_file() {
  if (m_fileImage) std::fclose(m_fileImage);
  m_fileImage = nullptr;
  m_bFileOpen = false;
}

void CFirmwareImage::free_image_buffer() {
  const std::uint8_t* freed = m_imageBuffer.get();
  // Same rule for the plain file's buffer; a pointer into the package buffer is left alone.
  if (freed && m_pImageBase == freed) m_pImageBase = m_pSendPtr = nullptr;
  m_imageBuffer.reset();
  m_bImageBufOwned = false;
}

// Also run by the destructor, so no file or buffer outlives the object.
void CFirmwareImage::ReleaseImage() {
  close_image_file();
  free_image_buffer();
  free_package_buffer();
}

// Unlike ReleaseImage, this keeps the open file and the plain buffer; m_pImageBase stays set
// unless it pointed into the package buffer.
void CFirmwareImage::ResetUpgradeState() {
  free_package_buffer();
  m_bOldBinary = false;
  m_pSendPtr = nullptr;
  m_nSendSize = 0;
}

}  // namespace firmware
