// Skin folders for the image tests: solid-colour PNG slices written by the
// test itself into a fresh folder below the temporary home, and pixel
// probes.
#pragma once

#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace skin_fixture
{
    // A folder named after the running test, so tests of one binary never
    // share files.
    class SKIN_FOLDER
    {
    public:
        SKIN_FOLDER()
        {
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(test->test_suite_name()) + "_" + test->name();
            for (char& c : name)
                if (c == '/')
                    c = '_';
            EXPECT_TRUE(folder.goto_path(FOLDER_TEMPORARY));
            EXPECT_TRUE(folder.move_down(name.c_str(), 1, 0));
            folder.get_relative_path(relative);
        }

        // A w x h image of one colour; marker, when not 0, paints the first
        // column (so tile starts show) and, with last_clear, the last
        // column is fully transparent.
        void write(const char* name, int w, int h, uint32_t colour, uint32_t marker = 0, bool last_clear = false)
        {
            IMAGE image(static_cast<int16_t>(w), static_cast<int16_t>(h));
            image.clear(COLOUR(colour), 1);
            if (marker != 0)
                image.fill_rect(0, 0, 0, static_cast<int16_t>(h - 1), COLOUR(marker), 0);
            if (last_clear)
                image.fill_rect(static_cast<int16_t>(w - 1), 0, static_cast<int16_t>(w - 1),
                                static_cast<int16_t>(h - 1), COLOUR(0), 0);
            write(name, image);
        }

        void write(const char* name, const IMAGE& image)
        {
            std::string file = name;
            file += ".png";
            DATA_FILE* data = folder.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
            ASSERT_NE(data, nullptr) << file;
            EXPECT_TRUE(image.save_png(data));
            DISK_MANAGER::close(data);
        }

        void remove(const char* name)
        {
            std::string file = std::string(name) + ".png";
            folder.remove(file.c_str(), 1);
        }

        DISK_MANAGER folder;
        char relative[DISK_MANAGER::LOCATION_SIZE] = {};
    };

    inline uint32_t pixel(const IMAGE& image, int x, int y)
    {
        return image.row(y)[x].argb;
    }

    // Pixels of one colour in the image.
    inline int count(const IMAGE& image, uint32_t colour)
    {
        int found = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                found += pixel(image, x, y) == colour;
        return found;
    }

    struct PROBE
    {
        int x, y;
        uint32_t colour;
        const char* why;
    };

    inline void expect_probes(const IMAGE& image, std::initializer_list<PROBE> probes)
    {
        for (const PROBE& probe : probes)
            EXPECT_EQ(pixel(image, probe.x, probe.y), probe.colour)
                << "at (" << probe.x << ", " << probe.y << "): " << probe.why;
    }
}
