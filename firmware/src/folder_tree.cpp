// Deleting a folder with everything in it, never following a link (platform/files.h).
#include "firmware/firmware_image.h"
#include "platform/files.h"

namespace firmware {

bool CFirmwareImage::delete_folder_tree(const std::string& folder) { return platform::DeleteFolderTree(folder); }

}  // namespace firmware
