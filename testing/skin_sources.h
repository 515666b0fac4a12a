// The skin store filled from a skin's source folders as the skin loader
// fills it, for tests and benchmarks that draw in a real skin (the
// launcher's default one) without its built "skin.bin"; and the store and
// its caches emptied between loads, for them and the fuzz targets.
#pragma once

#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"

#include <string>

namespace skin_sources
{
    // skin at the default skin's folder below the application data; false
    // when it is not there.
    inline bool open_default_skin(DISK_MANAGER& skin)
    {
        return skin.goto_path(FOLDER_APPLICATION_DATA) && skin.move_down("skins", 0, 0) &&
               skin.move_down("viredudi", 0, 0);
    }

    // Loads into store, in the skin loader's order: fonts, "default.ss"
    // alone, every ".ss", constants, images, colours. The source folders
    // that skin lacks, as "a, b" (empty when it has them all), so that a
    // caller can tell a half-loaded store from a whole one.
    inline std::string load_from_sources(WM_PAGE_TOOL_MANAGER& store, const DISK_MANAGER& skin)
    {
        std::string missing;
        auto sub = [&](const char* name) {
            DISK_MANAGER folder(skin);
            if (!folder.move_down(name, 0, 0))
                missing += std::string(missing.empty() ? "" : ", ") + name;
            return folder;
        };
        DISK_MANAGER fonts = sub("fonts"), sets = sub("style_sets"), constants = sub("constants");
        DISK_MANAGER images = sub("images"), colours = sub("colours");
        store.load_fonts(fonts, 1);
        store.load_style_sets(sets, 0, 1);
        store.load_style_sets(sets, 0, 0);
        store.load_constants(constants);
        store.load_images(images);
        store.load_colours(colours);
        return missing;
    }

    // The shared store's tables and its default style set emptied.
    inline void empty_store()
    {
        WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
        store.clear();
        delete store.default_style_set;
        store.default_style_set = nullptr;
    }

    // The image caches emptied and the loaded fonts freed.
    inline void empty_caches()
    {
        WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
        WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
        FONT_MANAGER::get_instance()->free_font(-1);
    }

    // The caches emptied, and the style sets' run-time boxes opening their
    // images again (reading "skin.bin" leaves them at look-up only), so
    // that the next load decodes everything anew.
    inline void forget_caches()
    {
        WM_STYLE_SET::cache_flags = 1;
        empty_caches();
    }

    // The store emptied and the caches forgotten: the next load starts from
    // nothing and decodes everything anew.
    inline void forget_skin()
    {
        empty_store();
        forget_caches();
    }

    // The store, its image caches and the loaded fonts emptied, so that a
    // test loads its skin into nothing an earlier test left behind.
    inline void reset_store()
    {
        empty_store();
        // A skin load confines the store to that skin's folders.
        WM_PAGE_TOOL_MANAGER::confine_to({});
        empty_caches();
    }
}
