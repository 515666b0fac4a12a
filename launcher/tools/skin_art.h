// The art of the default skin "viredudi" and of the launcher's splash
// screen, drawn by our own code: every slice of the style sets, the named
// images, the please-wait strips and the splash picture. The same inputs
// give the same bytes, so the build can run it every time.
#pragma once

#include <string>

namespace skin_art
{
    // Frames of both please-wait strips, and the splash picture's size.
    constexpr int PLEASE_WAIT_FRAMES = 12;
    constexpr int SPLASH_WIDTH = 446;
    constexpr int SPLASH_HEIGHT = 208;

    // Writes everything below data_folder (the launcher's "data" folder,
    // whose "skins/viredudi" tree must hold the skin's text sources):
    // "splash_screen.jpg", "please_wait_animation.png", the slices beside
    // the style sets and the files of the image lists. font_folder holds
    // FreeSans.otf and FreeSansBold.otf. False with a reason in error.
    bool generate(const std::string& data_folder, const std::string& font_folder, std::string& error);
}
