// The add-on panel: the header profile grid and the description box.
#include "autopatch/shared/code/add_on_panel.h"

#include "autopatch/shared/code/add_on.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/profile_grid.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/string_utilities.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdio>

uint8_t ADD_ON_PANEL::is_3d_capable = 1;

namespace
{
    int16_t s16(int32_t value)
    {
        return static_cast<int16_t>(value);
    }

    // Colours go into the mark-up as the decimal value of the 32-bit ARGB
    // word; a sign-extended long would print a 20-digit number that reads
    // back as another colour.
    unsigned long tag_value(uint32_t argb)
    {
        return static_cast<unsigned long>(argb);
    }

    const char* name_of(const ADD_ON& add_on)
    {
        return add_on.type == ADD_ON::ADD_ON_TYPE_APPLICATION ? "Application" : add_on.title;
    }

    const char* type_text(const ADD_ON& add_on)
    {
        switch (add_on.type)
        {
        case ADD_ON::ADD_ON_TYPE_APPLICATION: return "Client";
        case ADD_ON::ADD_ON_TYPE_SKIN: return "Skin";
        default: return "Miscellaneous";
        }
    }

    bool usable(const IMAGE* image)
    {
        return image != nullptr && image->width > 0 && image->height > 0;
    }

    // The logo column is as wide and as high as the skin's APP_LOGO, the
    // picture the header's rows are laid out beside (64 x 64 without one).
    // The header indents only the rows a picture reaches down to: a small
    // logo indented the first row alone. So an add-on's own logo sits in a
    // box of that size, centred, scaled down to fit when it is larger.
    void fit_into_logo_column(const IMAGE& logo, int16_t column_w, int16_t column_h, IMAGE& out)
    {
        IMAGE scaled(logo.width, logo.height);
        scaled.copy(&logo, 0, 0, 0, 0, logo.width, logo.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
        scaled.keep_aspect = 1;
        if (scaled.width > column_w)
            scaled.resize(column_w, -1, 1);
        if (scaled.height > column_h)
            scaled.resize(-1, column_h, 1);
        out.reset(column_w, column_h);
        out.clear(COLOUR_INVISIBLE, 1);
        out.copy(&scaled, 0, 0, s16((column_w - scaled.width) / 2), s16((column_h - scaled.height) / 2),
                 scaled.width, scaled.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    }
}

std::string ADD_ON_PANEL::get_description_text(const ADD_ON& add_on, uint32_t text_colour)
{
    std::string text;
    for (uint16_t i = 0; i < add_on.get_description_line_count(); ++i)
    {
        if (const char* line = add_on.get_description_line(i))
            text += line;
        text += "\n";
    }
    if (add_on.requires_3d() && !is_3d_capable)
    {
        char warning[512];
        std::snprintf(warning, sizeof warning,
                      "<:colour#%lu>Warning:<:colour#%lu> It appears that your system is unable to run 3D. This "
                      "add on may not work as expected.\n",
                      tag_value(COLOUR_RED.argb), tag_value(text_colour));
        STRING_UTILITIES::sprintf_cat(warning, sizeof warning, "%s",
                                      "Please ensure that are running the latest drivers for your graphics card.");
        text += "\n";
        text += warning;
        text += "\n";
    }
    if (add_on.type == ADD_ON::ADD_ON_TYPE_APPLICATION)
    {
        char line[512];
        std::snprintf(line, sizeof line,
                      "For more information and for news and support visit <:colour#%lu><%s:url#%s><:colour#%lu>.",
                      tag_value(COLOUR_RED.argb), WEB_SITE, WEB_SITE, tag_value(text_colour));
        text += "\n";
        text += line;
    }
    return text;
}

ADD_ON_PANEL::ADD_ON_PANEL(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const ADD_ON* shown,
                           const char* style_prefix, char flags, HANDLE_CALLBACK callback, void* data1, void* data2,
                           char window_index)
    : PANEL_BASE(x1, y1, x2, y2, flags, callback, data1, data2, window_index)
{
    static int16_t MIDDLE_AREA_PANEL_Y_SPACING_INDEX = -1;
    static int16_t PROFILE_ROW_HEIGHT_INDEX = -1;
    static int32_t DIALOG_DESCRIPTION_INDEX = -1;
    const int16_t spacing = GUI_SKIN::get_constant("MIDDLE_AREA_PANEL_Y_SPACING", nullptr,
                                                   &MIDDLE_AREA_PANEL_Y_SPACING_INDEX);
    const int16_t row_height = GUI_SKIN::get_constant("PROFILE_ROW_HEIGHT", style_prefix, &PROFILE_ROW_HEIGHT_INDEX);
    // Under the prefix "DIALOG" this is the skin's DIALOG_DESCRIPTION, the
    // looks of the description text.
    const WM_STYLE_SET* description_style =
        GUI_SKIN::get_style_set("DESCRIPTION", style_prefix, &DIALOG_DESCRIPTION_INDEX);

    add_on = shown;
    if (add_on == nullptr)
        return;

    const int16_t inner_width = get_internal_width();
    const int16_t inner_height = get_internal_height();
    const int16_t header_height = s16(5 * row_height);

    auto* header = new PROFILE_GRID(0, 0, s16(inner_width - 1), s16(header_height - 1), PROFILE_GRID_TYPE_PICTURE,
                                    1, nullptr, 5, style_prefix, nullptr, nullptr, nullptr, window_index);
    const char* name = name_of(*add_on);
    char build[16];
    if (add_on->version != 0)
        std::snprintf(build, sizeof build, "%u", static_cast<unsigned>(add_on->version));
    else
        std::snprintf(build, sizeof build, "Not installed");
    const uint32_t size = add_on->get_file_size();
    header->add_title_script(0, 0, name, 0);
    header->add_script(0, 1, "Add On Name", name, 0);
    header->add_script(0, 2, "Type", type_text(*add_on), 0);
    header->add_script(0, 3, "Build Number", build, 0);
    header->add_script(0, 4, "Size", size != 0 ? DM_FILE_INFO::get_size_string(size) : "???", 0);

    IMAGE* app_logo = GUI_SKIN::get_image("APP_LOGO", nullptr, nullptr);
    IMAGE* picture = app_logo;
    IMAGE own_logo;
    if (usable(add_on->logo))
    {
        constexpr int16_t DEFAULT_LOGO_SIZE = 64;
        const bool skin_logo = usable(app_logo);
        fit_into_logo_column(*add_on->logo, skin_logo ? app_logo->width : DEFAULT_LOGO_SIZE,
                             skin_logo ? app_logo->height : DEFAULT_LOGO_SIZE, own_logo);
        picture = &own_logo;
    }
    // A skin without the image gives an empty one: no picture then, rather
    // than an empty bordered frame.
    if (usable(picture))
        header->add_left_picture_image(0, 1, *picture, 1, nullptr, nullptr, nullptr);
    add_internal_object(header, 1);

    // A skin without the row height would leave nothing to divide by: one
    // line then.
    const int16_t lines = row_height > 0 ? s16((inner_height - header_height - spacing) / row_height) : 1;
    auto* description = new PROFILE_GRID(0, s16(spacing + header_height), s16(inner_width - 1),
                                         s16(inner_height - 1), PROFILE_GRID_TYPE_STANDARD, 1, nullptr, lines,
                                         style_prefix, nullptr, nullptr, nullptr, window_index);
    description->add_title_script(0, 0, "Description", 0);

    auto* box = new TEXT_BOX(0, 0, 0, 0, nullptr, 0, nullptr,
                             TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE | TEXT_BOX::FLAG_CONTEXT_MENU,
                             "DIALOG_DESCRIPTION", nullptr, nullptr, nullptr, window_index);
    // Placed before its text arrives, so the text is laid out once, at the
    // box's real width, instead of word by word into a box of no width.
    description->set_special_object(box);
    box->append_text(get_description_text(*add_on, description_style->fg_colour.argb).c_str());
    // A description opens at its first line. The box was laid out empty
    // when it was placed, where its one position is both top and bottom,
    // and would keep that as the bottom of the text now in it.
    box->set_scroll_to_top();
    add_internal_object(description, 1);
}

ADD_ON_PANEL::~ADD_ON_PANEL() = default;
