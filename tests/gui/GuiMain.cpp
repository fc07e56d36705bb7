// The GUI tests run on Qt's offscreen platform, inside Velquin's own
// application object.

#include "app/gui/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS(); // listing needs no windows
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velquin::gui::TVelquinApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
