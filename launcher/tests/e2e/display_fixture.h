// The launcher's own run on a virtual X display of the test's own, not
// headless: the fixture of the tests that look at the real window from
// outside (xwininfo, xwd, xprop).
#pragma once

#include "launcher/tests/e2e/e2e_fixture.h"
#include "launcher/tests/e2e/virtual_display.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace launcher_e2e
{
    class LAUNCHER_ON_DISPLAY : public LAUNCHER_E2E
    {
    protected:
        void SetUp() override
        {
            LAUNCHER_E2E::SetUp();
            if (IsSkipped())
                return;
            HX_REQUIRE_TOOLS("Xvfb", "xwininfo", "xwd");
            display = std::make_unique<VIRTUAL_DISPLAY>(work + "/xvfb.log");
            ASSERT_TRUE(display->error.empty()) << display->error;
            // The desktop's libraries leave allocations behind that are not
            // ours to find.
            const char* asan = std::getenv("ASAN_OPTIONS");
            asan_options = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
            environment = std::make_unique<SCOPED_ENVIRONMENT>(std::initializer_list<std::pair<const char*, const char*>>{
                {"DISPLAY", display->display.c_str()},
                {"WAYLAND_DISPLAY", nullptr},
                {"TARN_HEADLESS", nullptr},
                {"SDL_VIDEODRIVER", nullptr},
                {"ASAN_OPTIONS", asan_options.c_str()}});
        }
        void TearDown() override
        {
            children.clear();
            environment.reset();
            display.reset();
            LAUNCHER_E2E::TearDown();
        }

        std::unique_ptr<VIRTUAL_DISPLAY> display;
        std::string asan_options;
        std::unique_ptr<SCOPED_ENVIRONMENT> environment;
    };
}
