// IMAGE_BOX: a skin image drawn at any size from up to nine slices (four
// corners that keep their size, four edges repeated along the sides and a
// tiled centre), from three slices across or down, or from one image, with
// up to three overlays masked to the box's shape. The slices are shared
// images of an IMAGE_CACHE; the box owns only its composed result.
//
// Main thread only. The owner sets `cache` first and calls clear_images
// before the cache goes (the box does not give its slices back by itself,
// because the skin caches are statics that may be emptied first).
#pragma once

#include "tarn_libs/modules/code/image_cache.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdint>
#include <vector>

class IMAGE_BOX
{
public:
    IMAGE_CACHE* cache = nullptr;  // a box without cache does nothing
    IMAGE* mid_left = nullptr;     // "%s_mid_left", or "%s_left" across
    IMAGE* mid_mid = nullptr;      // "%s_mid_mid", "%s_mid" or the bare name
    IMAGE* mid_right = nullptr;    // "%s_mid_right", or "%s_right" across
    IMAGE* top_mid = nullptr;      // "%s_top_mid", or "%s_top" down
    IMAGE* bottom_mid = nullptr;   // "%s_bottom_mid", or "%s_bottom" down
    IMAGE* top_left = nullptr;
    IMAGE* top_right = nullptr;
    IMAGE* bottom_left = nullptr;
    IMAGE* bottom_right = nullptr;
    IMAGE* colay = nullptr;  // overlay centred on the box
    IMAGE* solay = nullptr;  // overlay stretched over the box
    IMAGE* polay = nullptr;  // overlay in the bottom-right corner
    IMAGE* local_result = nullptr;  // owned: the box composed at its last size

    // When set, a box composes itself once per size and then draws with a
    // single copy (the launcher's client framework sets it).
    static uint8_t store_local_result;

    IMAGE_BOX() = default;
    ~IMAGE_BOX();
    IMAGE_BOX(const IMAGE_BOX&) = delete;
    // Shares the other box's slices through this box's cache.
    IMAGE_BOX& operator=(const IMAGE_BOX& other);

    // Releases everything, then opens the slices of the base name from the
    // folder with the cache's request flags; true when the layout found is
    // complete (missing slices stay null, found ones stay loaded).
    bool load_images(const char* folder, const char* name, uint8_t flags);
    bool load_images(const DISK_MANAGER& folder, const char* name, uint8_t flags);
    bool are_images_valid() const { return mid_mid != nullptr; }
    void clear_images();

    // Draws the box into the inclusive rectangle (x1, y1)-(x2, y2) of
    // target; nothing lands outside that rectangle. flag is not read.
    void draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2, IMAGE* target, uint8_t flag, IMAGE_COPY_TYPE type);
    // Whether the pixel at (x, y) from the top-left corner of the box drawn
    // at width x height is not fully transparent (overlays do not count).
    bool is_in_it(int16_t x, int16_t y, int16_t width, int16_t height) const;

    // Through the cache: each slice becomes the box's private copy first,
    // unless the cache changes shared images. The composed result is kept.
    void recolour(COLOUR colour);
    void recolour_channel(COLOUR colour, char channel);
    void set_trialpha_colours(COLOUR c1, COLOUR c2, COLOUR c3);
    void replace_colour(COLOUR from, COLOUR to);
    void make_grey();

private:
    // The twelve slice and overlay pointers, in field order.
    static constexpr IMAGE* IMAGE_BOX::*SLOTS[] = {
        &IMAGE_BOX::mid_left,   &IMAGE_BOX::mid_mid,    &IMAGE_BOX::mid_right,    &IMAGE_BOX::top_mid,
        &IMAGE_BOX::bottom_mid, &IMAGE_BOX::top_left,   &IMAGE_BOX::top_right,    &IMAGE_BOX::bottom_left,
        &IMAGE_BOX::bottom_right, &IMAGE_BOX::colay,    &IMAGE_BOX::solay,        &IMAGE_BOX::polay};

    // The box's slices and overlays into target at x1..y2 (inside the
    // target's clip), with type for the slices.
    void compose(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type);
    void draw_slices(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type);
    void draw_nine(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type);
    void draw_three_across(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type);
    void draw_three_down(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type);
    void draw_overlays(IMAGE* target, int x1, int y1, int x2, int y2);
    // Whether the slices alone lay a pixel on every pixel of the rows
    // top .. bottom - 1 of a box of that size.
    bool covered_rows(int width, int height, int& top, int& bottom) const;
    // local_result reshaped to width x height over local_pixels, keeping
    // the pixels' memory when it is large enough.
    void reshape_local_result(int width, int height);

    // local_result's pixels: a bar's fill changes width on every step, and
    // a fresh zeroed allocation each time would cost more than the compose.
    std::vector<COLOUR> local_pixels;
    // The width (height) a slice had in its file: the reduction of a narrow
    // draw belongs to that draw only.
    int natural_width(const IMAGE* image) const;
    int natural_height(const IMAGE* image) const;
};
