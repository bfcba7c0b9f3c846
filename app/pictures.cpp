/*
 * Looks up PNG images compiled into the program by name and decodes them into wx bitmaps: Picture
 * joins a name and its "@2x" entry in one bundle, and ApplicationIcons gathers the "icon_"
 * entries.
 */
#include "pictures.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <string_view>

#include "embedded_images.h"

namespace app {
namespace {

// A linear scan where the first entry with the name wins; null when none matches.
const EmbeddedImage* Find(std::string_view name) {
  for (std::size_t i = 0; i < kEmbeddedImageCount; ++i) {
    if (name == kEmbeddedImages[i].name) return &kEmbeddedImages[i];
  }
  return nullptr;
}

wxBitmap Decode(const EmbeddedImage& image) {
  // The PNG handler is registered on first use, so decoding works without a global image handler
  // setup.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryInputStream stream(image.data, image.size);
  return wxBitmap(wxImage(stream, wxBITMAP_TYPE_PNG));
}

}  // namespace

wxBitmapBundle Picture(const std::string& name) {
  const EmbeddedImage* normal = Find(name);
  if (normal == nullptr) return {};
  wxVector<wxBitmap> sizes;
  sizes.push_back(Decode(*normal));
  if (const EmbeddedImage* doubled = Find(name + "@2x")) sizes.push_back(Decode(*doubled));
  return wxBitmapBundle::FromBitmaps(sizes);
}

wxIconBundle ApplicationIcons() {
  wxIconBundle icons;
  for (std::size_t i = 0; i < kEmbeddedImageCount; ++i) {
    const std::string_view name = kEmbeddedImages[i].name;
    // rfind at position 0 tests the prefix; names holding '@' are skipped so HiDPI forms do not
    // become extra icons.
    if (name.rfind("icon_", 0) != 0 || name.find('@') != std::string_view::npos) continue;
    wxIcon icon;
    icon.CopyFromBitmap(Decode(kEmbeddedImages[i]));
    icons.AddIcon(icon);
  }
  return icons;
}

}  // namespace app
