// An add-on's description as the download page shows it: the lines the
// patch server sent, joined by the add-on panel (with its 3D warning and
// web-site line) and laid out, tags and words, by the rich text box in the
// launcher's default skin, with the launcher's hook making buttons of the
// tags it does not handle itself; then drawn in the main window. The
// sanitizers are the check: any lines must lay out and draw.
//
// The first bytes choose the add-on's type, version and whether the 3D
// warning shows; then come the title and up to 256 lines, each at most
// 767 bytes as the record's reader allows.
#include "fuzz/fuzz_support.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_on_panel.h"
#include "launcher/code/launcher.h"
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "testing/skin_sources.h"
#include "testing/winman_test_app.h"

#include <cstdlib>
#include <filesystem>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace
{
    WINMAN_SESSION session;
    WM_PAGE_MANAGER* pages = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The temporary home first: it also asks for a run without a display.
    const std::string scratch = hx_fuzz::set_up();
    session.start();
    pages = session.open_main_window();
    if (!pages)
        hx_fuzz::fail("no main window", "");
    // The launcher's staged data as $APPDATA, and its default skin read
    // from the sources as the skin loader reads them.
    const std::string base = std::filesystem::path(scratch).parent_path().string() + "/program";
    std::filesystem::create_directories(base);
    std::filesystem::create_directory_symlink(LAUNCHER_DATA_PATH, base + "/data");
    DISK_MANAGER::set_base_folder_for_tests(base.c_str());
    DISK_MANAGER skin;
    if (!skin_sources::open_default_skin(skin))
        hx_fuzz::fail("no default skin in the staged data", LAUNCHER_DATA_PATH);
    const std::string missing = skin_sources::load_from_sources(*WM_PAGE_TOOL_MANAGER::get_instance(), skin);
    if (!missing.empty())
        hx_fuzz::fail("the default skin lacks sources", missing);
    TEXT_BOX::create_tag_object_callback = LAUNCHER::create_text_box_tag_object_callback;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint8_t how = input.ConsumeIntegral<uint8_t>();
    ADD_ON add_on;
    add_on.type = static_cast<ADD_ON::ADD_ON_TYPE>(how % 3);
    add_on.version = input.ConsumeIntegral<uint16_t>();
    add_on.set_path((how & 4) ? "match3d" : "thing");
    ADD_ON_PANEL::is_3d_capable = (how & 8) ? 1 : 0;
    add_on.set_title(input.ConsumeRandomLengthString(ADD_ON::TITLE_SIZE - 1).c_str());
    while (input.remaining_bytes() > 0 && add_on.get_description_line_count() < ADD_ON::MAX_DESCRIPTION_LINES)
        add_on.add_description_line(input.ConsumeRandomLengthString(ADD_ON::LINE_SIZE - 1).c_str());
    // As the download page shows it: in its "Currently Downloading" frame.
    WM_SCREEN_OBJECT& area = *pages->get_area_object(0);
    auto* frame = new PANEL_FRAME(47, 44, 752, 455, "Currently Downloading", nullptr, 0, -1, -1, 0, "DIALOG", nullptr,
                                  nullptr, nullptr, nullptr, 0);
    area.add_object(frame, 0);
    auto* panel = new ADD_ON_PANEL(0, 0, static_cast<int16_t>(frame->get_internal_width() - 1),
                                   static_cast<int16_t>(frame->get_internal_height() - 1), &add_on, "DIALOG", 1,
                                   nullptr, nullptr, nullptr, 0);
    frame->add_object(panel, 1);
    session.manager->monitor(1);
    session.manager->monitor(1);
    area.remove_object(frame, 1, 0);
    return 0;
}
