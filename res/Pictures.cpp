/*
 * Turns PNG data compiled into the program into wxWidgets bitmaps, bitmap bundles and the
 * application's icon bundle. A fixed table gives each resource id a normal PNG, a double-size PNG
 * and whether the normal one is masked. Every lookup scans that table, and an unknown id yields an
 * invalid bitmap or an empty bundle. Every decode goes through image_from, which registers the PNG
 * handler when it is missing, so callers need no setup beforehand. Masked pictures lose any alpha
 * and get a mask from the grey; the double-size versions are never masked.
 */
#include "res/Pictures.h"

#include "app/Resource.h"

#include <cstddef>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "PicturesData.inc"

namespace {

// Colour of the toolbar pictures that is shown as transparent.
const wxColour kTransparentGrey(192, 192, 192);

struct Png {
    const unsigned char* data;
    std::size_t size;
};
// sizeof gives the byte count only because name is an array in scope; on a pointer it would give
// the pointer's size.
#define BRX_PNG(name)                                                                              \
    Png {                                                                                          \
        name, sizeof name                                                                          \
    }

struct Picture {
    int nId;
    Png normal;
    Png twice; // for a scale factor of 2
    bool bMasked;
};

const Picture kPictures[] = {
    {IDB_NEW, BRX_PNG(k_new), BRX_PNG(k_new_2x), true},
    {IDB_OPEN, BRX_PNG(k_open), BRX_PNG(k_open_2x), true},
    {IDB_SAVE, BRX_PNG(k_save), BRX_PNG(k_save_2x), true},
    {IDB_SAVEAS, BRX_PNG(k_saveas), BRX_PNG(k_saveas_2x), true},
    {IDB_GETPLAYER, BRX_PNG(k_getengine), BRX_PNG(k_getengine_2x), false},
};

// Linear scan: with duplicate ids the first entry wins, and nullptr means the id is absent.
const Picture* find_picture(int nId) {
    for (const Picture& p : kPictures)
        if (p.nId == nId)
            return &p;
    return nullptr;
}

wxImage image_from(const Png& png) {
    // The handler is added only when none is registered, so repeated loads don't stack handlers.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(png.data, png.size);
    return wxImage(in, wxBITMAP_TYPE_PNG);
}

wxBitmap bitmap_from(const Png& png) {
    const wxImage image = image_from(png);
    // A PNG that fails to decode gives an invalid bitmap.
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

// The grey becomes the mask; an alpha channel (opaque on the grey) would only be in the way.
wxBitmap masked(const Png& png) {
    wxImage image = image_from(png);
    if (!image.IsOk())
        return wxBitmap();
    if (image.HasAlpha())
        image.ClearAlpha();
    wxBitmap bmp(image);
    // Only pixels exactly equal to the grey become transparent: (192, 192, 192) is masked, (192,
    // 192, 191) stays visible.
    bmp.SetMask(new wxMask(bmp, kTransparentGrey));
    return bmp;
}

} // namespace

wxBitmap LoadResBitmap(int nId) {
    const Picture* p = find_picture(nId);
    if (!p)
        return wxBitmap();
    return p->bMasked ? masked(p->normal) : bitmap_from(p->normal);
}

wxBitmapBundle LoadResBitmapBundle(int nId) {
    const Picture* p = find_picture(nId);
    if (!p)
        return wxBitmapBundle();
    // The normal picture goes through LoadResBitmap and keeps its mask; the double-size one is
    // decoded plainly.
    return wxBitmapBundle::FromBitmaps(LoadResBitmap(nId), bitmap_from(p->twice));
}

wxIconBundle LoadAppIcon() {
    const Png sizes[] = {BRX_PNG(k_app_16), BRX_PNG(k_app_32), BRX_PNG(k_app_48),
                         BRX_PNG(k_app_128), BRX_PNG(k_app_256)};
    wxIconBundle bundle;
    for (const Png& png : sizes) {
        wxIcon icon;
        // A size that fails to decode leaves the icon not Ok and is skipped, so the bundle may
        // hold fewer than five icons.
        icon.CopyFromBitmap(bitmap_from(png));
        if (icon.IsOk())
            bundle.AddIcon(icon);
    }
    return bundle;
}
