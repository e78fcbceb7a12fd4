// The pictures built into the program.

#include "res/Pictures.h"
#include "app/Resource.h"
#include "tests/support/GuiTest.h"

#include <gtest/gtest.h>
#include <utility>
#include <wx/image.h>

// The four toolbar pictures have a mask for their background grey; the 88 x 31 badge has none.
TEST(Pictures, BitmapsHaveTheirSizesAndTransparentGrey) {
    const struct {
        int id;
        wxSize size;
        bool masked;
    } cases[] = {
        {IDB_NEW, {16, 15}, true},    {IDB_OPEN, {16, 15}, true},       {IDB_SAVE, {16, 15}, true},
        {IDB_SAVEAS, {16, 15}, true}, {IDB_GETPLAYER, {88, 31}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const wxBitmap bmp = LoadResBitmap(c.id);
        ASSERT_TRUE(bmp.IsOk());
        EXPECT_EQ(bmp.GetSize(), c.size);
        EXPECT_EQ(bmp.GetMask() != nullptr, c.masked);
        const wxImage img = bmp.ConvertToImage();
        int transparent = 0;
        int visible = 0;
        // A pixel counts as transparent only when the image has a mask and the pixel is masked, so
        // an unmasked bitmap keeps transparent at 0.
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                (img.HasMask() && img.IsTransparent(x, y) ? transparent : visible)++;
        if (c.masked) {
            // The corner is background; the picture itself is there and not see-through.
            EXPECT_TRUE(img.IsTransparent(0, 0));
            // A 16 x 15 picture has 240 pixels; it needs at least 61 drawn and 21 masked ones.
            EXPECT_GT(visible, 60);
            EXPECT_GT(transparent, 20);
        } else {
            EXPECT_EQ(transparent, 0);
        }
    }
    // An id past all known pictures gives a bitmap that is not OK.
    EXPECT_FALSE(LoadResBitmap(IDB_GETPLAYER + 1000).IsOk());
}

TEST(Pictures, BundlesHoldTheSameBitmapAndOneOfTwiceTheSize) {
    const struct {
        int id;
        wxSize size;
    } cases[] = {{IDB_NEW, {16, 15}},
                 {IDB_OPEN, {16, 15}},
                 {IDB_SAVE, {16, 15}},
                 {IDB_SAVEAS, {16, 15}},
                 {IDB_GETPLAYER, {88, 31}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const wxBitmapBundle bundle = LoadResBitmapBundle(c.id);
        ASSERT_TRUE(bundle.IsOk());
        EXPECT_EQ(bundle.GetDefaultSize(), c.size);
        // Twice the default size, e.g. 32 x 30 for a toolbar picture.
        const wxBitmap twice = bundle.GetBitmap(c.size * 2);
        ASSERT_TRUE(twice.IsOk());
        EXPECT_EQ(twice.GetSize(), c.size * 2);
        const wxImage img = twice.ConvertToImage();
        // Drawn at that size, not the small one doubled: some 2 x 2 block has two colours.
        bool finer = false;
        // Looks at aligned 2 x 2 blocks and stops at the first whose pixels differ; plain pixel
        // doubling would make every block one colour.
        for (int y = 0; y + 1 < img.GetHeight() && !finer; y += 2)
            for (int x = 0; x + 1 < img.GetWidth() && !finer; x += 2)
                for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
                    finer = finer || img.GetRed(x, y) != img.GetRed(x + dx, y + dy) ||
                            img.GetGreen(x, y) != img.GetGreen(x + dx, y + dy) ||
                            img.GetBlue(x, y) != img.GetBlue(x + dx, y + dy);
        EXPECT_TRUE(finer);
        // The toolbar pictures have real transparency there instead of the grey.
        if (c.size == wxSize(16, 15)) {
            // The corner pixel, masked in the small bitmap, must here be fully transparent through
            // alpha.
            ASSERT_TRUE(img.HasAlpha());
            EXPECT_EQ(img.GetAlpha(0, 0), 0);
        }
    }
    EXPECT_FALSE(LoadResBitmapBundle(IDB_GETPLAYER + 1000).IsOk());
}

// Exactly five icons, one per listed square size; FALLBACK_NONE makes a missing size come back not
// OK instead of a nearby one.
TEST(Pictures, AppIconHasEverySize) {
    const wxIconBundle icons = LoadAppIcon();
    ASSERT_EQ(icons.GetIconCount(), 5u);
    for (int size : {16, 32, 48, 128, 256}) {
        const wxIcon icon = icons.GetIcon(size, wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk()) << size;
        EXPECT_EQ(icon.GetWidth(), size);
        EXPECT_EQ(icon.GetHeight(), size);
    }
}
