// A small set of display bitmaps and state for the display tests, with a host that records
// what the drawing asks of the window.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "displays/displays.h"

// Records every host call: the images shown (with a count), the cursor per image, and the
// filter and mark calls in order.
struct TRecordingHost : IDisplayHost {
    std::map<TDisplayImage, int> Shown;
    std::map<TDisplayImage, bool> SizeCursor;
    std::vector<std::string> Calls;

    void ShowImage(TDisplayImage image) override { ++Shown[image]; }
    void SetSizeCursor(TDisplayImage image, bool sizeWE) override { SizeCursor[image] = sizeWE; }
    void RedesignIfFilter() override { Calls.push_back("RedesignIfFilter"); }
    void RedesignAfFilter() override { Calls.push_back("RedesignAfFilter"); }
    void UpdateIfBwControls() override { Calls.push_back("UpdateIfBwControls"); }
    void UpdateAfFilControls() override { Calls.push_back("UpdateAfFilControls"); }
    void EndKeyEntry() override { Calls.push_back("EndKeyEntry"); }
};

// The displays at the given spectrum and waterfall sizes (both panes share the width), with
// the meter bitmap and the passband pictures at the window's fixed sizes.
struct TDisplayFixture {
    explicit TDisplayFixture(int width = 256, int specHeight = 60, int waterHeight = 40)
        : SpecBitmap(width, specHeight), WaterBitmap(width, waterHeight),
          WaterWorkBitmap(width, waterHeight), MeterBitmap(346, 30), IfBwBitmap(120, 30),
          AfBitmap(120, 30) {
        Form.SpecHeight = specHeight;
        Form.IfBwHz = 2700;
        Shared.BinsPerPixel = 1024.0 / width;
    }

    MainWindowState Form;
    TSharedState Shared;
    TDisplayState Display;
    Bitmap24 SpecBitmap, WaterBitmap, WaterWorkBitmap, MeterBitmap, IfBwBitmap, AfBitmap;
    TRecordingHost Host;
    TDisplayContext Ctx{Form,        Shared,     Display,  SpecBitmap, WaterBitmap, WaterWorkBitmap,
                        MeterBitmap, IfBwBitmap, AfBitmap, Host};
};

// The pixels of a bitmap that have colour c, as (x, y) pairs in a region.
inline std::vector<std::pair<int, int>> PixelsOf(const Bitmap24& b, TColor c, int x0, int y0,
                                                 int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (b.Pixel(x, y) == c)
                out.emplace_back(x, y);
    return out;
}
