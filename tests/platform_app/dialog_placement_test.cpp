// What counts as a window's frame: only a rectangle round the client, larger than it. A frame
// taken as known too early places the window by it, and the window ends off by its title bar.
#include "platform/app/dialog_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogPlacement, OnlyARectangleRoundTheClientIsAFrame) {
    const QRect client(100, 80, 300, 200);
    const struct {
        const char* what;
        QRect outer;
        bool frame;
    } cases[] = {
        {"the client itself: no frame yet", client, false},
        {"borders and a title bar", QRect(96, 56, 308, 228), true},
        {"a title bar alone", QRect(100, 60, 300, 220), true},
        {"1 x 1 at the client's corner, while the frame is built", QRect(100, 80, 1, 1), false},
        {"1 x 1 at the frame's corner", QRect(96, 56, 1, 1), false},
        {"larger, but beside the client", QRect(500, 56, 308, 228), false},
        {"smaller than the client: a window not yet made", QRect(100, 80, 200, 100), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameRoundClient(c.outer, client), c.frame) << c.what;
}

} // namespace
