/*
 * Builds an icon bundle from a table of PNG images linked into the program; an image that does not
 * decode is left out, so the bundle can come back empty.
 */
#include "AppIcon.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace embedded_icons {
struct EmbeddedFile
{
    const unsigned char* data;
    size_t size;
};
extern const EmbeddedFile kFiles[];
extern const size_t kFileCount;
} // namespace embedded_icons

wxIconBundle ApplicationIcons()
{
    wxIconBundle icons;
    for (size_t i = 0; i < embedded_icons::kFileCount; ++i) {
        const wxBitmap bitmap = wxBitmap::NewFromPNGData(embedded_icons::kFiles[i].data, embedded_icons::kFiles[i].size);
        if (bitmap.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(bitmap);
            icons.AddIcon(icon);
        }
    }
    return icons;
}
