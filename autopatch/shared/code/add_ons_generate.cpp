// The add-ons manager's developer tools: the data-generation mode's installed
// list from a developer source tree, and the server's list from a folder of
// packed add-ons.
#include "autopatch/shared/code/add_ons_manager.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_utils.h"
#include "tarn_libs/platform/code/text_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    using FRAMEWORK = BASE_APPLICATION_FRAMEWORK;

    constexpr const char* SOURCE_TREE = "ostra";
    constexpr const char* DEFAULT_SKIN = "viredudi";
    constexpr const char* MATCH_3D = "match3d";
    constexpr const char* MATCH_3D_COMPONENTS[] = {"anims",        "meshes_misc",    "meshes_people",
                                                   "meshes_pitch", "meshes_stadium", "textures"};
    constexpr char BUILD_NUMBER_LINE[] = "#define BUILD_NUMBER ";
    constexpr size_t BUILD_NUMBER_LINE_LENGTH = sizeof BUILD_NUMBER_LINE - 1;

    constexpr const char* MANDATORY_FILE = "mandatory_add_ons.txt";
    // One record path and its terminator: a longer line names no add-on.
    constexpr size_t MANDATORY_LINE_SIZE = ADD_ON::PATH_SIZE;

    // exit_app shows nothing, and the generation runs without a window:
    // whoever started it must see why it stopped.
    [[noreturn]] void end_generation(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void end_generation(const char* format, ...)
    {
        // Room for two paths: a refused version names its file.
        char text[2048];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        exit_app(text);
    }

    [[noreturn]] void no_application_add_on()
    {
        constexpr const char* text = "Did not find application add-on!!!";
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        FRAMEWORK::output_fatal("%s", text);
        exit_app(text);  // output_fatal has ended the process already
    }

    void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void console(const char* format, ...)
    {
        char text[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        write_to_console(text);
    }

    // Into the source tree: up from the base folder to the first folder
    // that holds it. False when no folder on the way does.
    bool find_source_tree(DISK_MANAGER& cursor)
    {
        cursor.goto_path(FOLDER_BASE);
        while (!cursor.move_down(SOURCE_TREE, 0, 0))
            if (!cursor.move_up())
                return false;
        return true;
    }

    bool find_in_source_tree(DISK_MANAGER& cursor, std::initializer_list<const char*> path)
    {
        if (!find_source_tree(cursor))
            return false;
        for (const char* name : path)
            if (!cursor.move_down(name, 0, 0))
                return false;
        return true;
    }

    // Where the source tree was looked for and what of it is missing, in
    // words: the launcher's folder of an installation holds none, and an
    // operator who ran the generation there for skin.bin reads why the
    // run ends.
    std::string source_tree_missing(std::initializer_list<const char*> path)
    {
        // Appended part by part: GCC's -Wrestrict at -O3 takes a
        // concatenation of these parts for an overlap.
        std::string folder;
        for (const char* name : path)
        {
            if (!folder.empty())
                folder.append("/");
            folder.append(name);
        }
        const std::string record_file = ADD_ONS_MANAGER::RECORD_FILE_NAME;
        std::string words = record_file;
        words.append(" is made from a developer's source tree (a folder \"").append(SOURCE_TREE);
        words.append("\" at or above the program's folder, with ").append(folder).append(" in it): ");
        DISK_MANAGER cursor;
        if (find_source_tree(cursor))
            words.append(cursor.location).append(" holds no ").append(folder);
        else
        {
            cursor.goto_path(FOLDER_BASE);
            words.append("there is none at or above ").append(cursor.location);
        }
        words.append(", and ").append(record_file).append(" is not written");
        return words;
    }

    // What a version's text reads as. A record keeps a version in 16 bits,
    // 0 meaning none: a number outside 1 to 65535, or one followed by more
    // than blanks, would be recorded as another number (70000 as 4464,
    // "1.10" as 1), so it is refused with the reason. The blanks are the
    // settings reader's own, space and tab (the patch server's reader
    // takes the same): a NUL, a no-break space or a form feed is more than
    // a number. A value longer than the reader keeps is refused whole, as
    // its end was never seen. A plain 0 is told apart, as version.h passes
    // it over.
    enum class VERSION_TEXT
    {
        VERSION,
        ZERO,
        REFUSED,
    };
    constexpr const char* VERSION_RANGE = "(a version is 1 to 65535)";
    // The bytes of a refused value that is too long to be shown whole.
    constexpr size_t SHOWN_START = 32;

    // A version's value as a line names it: in quotes, printable; one
    // longer than the reader keeps by its start.
    std::string quoted_version(std::string_view text, bool cut)
    {
        // Appended part by part: GCC's -Wrestrict at -O3 takes "\"" +
        // std::string inside one concatenation for an overlap.
        std::string quoted = "\"";
        quoted.append(printable_bytes(cut ? text.substr(0, SHOWN_START) : text));
        quoted.append(cut ? "\"..." : "\"");
        return quoted;
    }

    VERSION_TEXT read_version_text(std::string_view text, bool cut, uint16_t& version, std::string& refusal)
    {
        version = 0;
        refusal.clear();
        if (cut)
        {
            refusal = "it is longer than " + std::to_string(CONFIG_FILE::VALUE_SIZE - 1) + " bytes";
            return VERSION_TEXT::REFUSED;
        }
        size_t at = 0;
        while (at < text.size() && CONFIG_FILE::is_blank(text[at]))
            ++at;
        const size_t number_start = at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const size_t digits_start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == digits_start)
        {
            refusal = "it is no number";
            return VERSION_TEXT::REFUSED;
        }
        const size_t number_end = at;
        while (at < text.size() && CONFIG_FILE::is_blank(text[at]))
            ++at;
        if (at < text.size())
        {
            refusal = "it holds more than a number";
            return VERSION_TEXT::REFUSED;
        }
        // A sign and digits only: all of it is the number.
        const std::string digits(text.substr(number_start, number_end - number_start));
        errno = 0;
        const long long number = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno == ERANGE)
            refusal = "it does not fit the 16 bits a version is kept in";
        else if (number < 0 || number > 65535)
            refusal = "it does not fit the 16 bits a version is kept in, where it would be " +
                      std::to_string(static_cast<uint16_t>(number));
        else if (number == 0)
        {
            refusal = "0 means no version";
            return VERSION_TEXT::ZERO;
        }
        else
        {
            version = static_cast<uint16_t>(number);
            return VERSION_TEXT::VERSION;
        }
        return VERSION_TEXT::REFUSED;
    }

    // The generation ends on a version it cannot record: the record file
    // is written only once every version has been read.
    [[noreturn]] void refuse_version(const std::string& path, const char* key, const std::string& quoted,
                                     const std::string& refusal)
    {
        end_generation("%s: %s %s cannot be recorded: %s %s; %s is not written", path.c_str(), key, quoted.c_str(),
                       refusal.c_str(), VERSION_RANGE, ADD_ONS_MANAGER::RECORD_FILE_NAME);
    }

    // The version key gives in settings of folder. False with missing set
    // when the file or the key is missing, and with why in refusal when
    // the value (read whole into entry) is no version.
    bool read_settings_version(CONFIG_FILE& settings, DISK_MANAGER& folder, const char* key,
                               CONFIG_FILE::CONFIG_KEY& entry, uint16_t& version, bool& missing,
                               std::string& refusal)
    {
        missing = !settings.read(folder, key, entry);
        return !missing && read_version_text(std::string_view(entry.whole), entry.value_cut != 0,
                                             version, refusal) == VERSION_TEXT::VERSION;
    }

    std::string quoted_version(const CONFIG_FILE::CONFIG_KEY& entry)
    {
        return quoted_version(std::string_view(entry.whole), entry.value_cut != 0);
    }

    // The version key gives in the settings file name of folder. False when
    // the file or the key is missing; a value that is no version ends the
    // generation.
    bool read_version(DISK_MANAGER& folder, const char* file, const char* key, uint16_t& version)
    {
        CONFIG_FILE settings(file, 0, FOLDER_BASE, 0);
        CONFIG_FILE::CONFIG_KEY entry;
        bool missing = false;
        std::string refusal;
        if (read_settings_version(settings, folder, key, entry, version, missing, refusal))
            return true;
        if (missing)
            return false;
        refuse_version(folder.get_path_string(file), key, quoted_version(entry), refusal);
    }

    // A record as the generation writes it: installed, enabled, no
    // description line.
    std::unique_ptr<ADD_ON> generated(ADD_ON::ADD_ON_TYPE type, const char* path, const char* title, uint16_t version)
    {
        auto record = std::make_unique<ADD_ON>();
        record->type = type;
        record->set_path(path);
        record->set_title(title);
        record->version = version;
        record->set_enabled(1);
        record->set_downloaded();
        return record;
    }

    // One line of version.h. A "#define BUILD_NUMBER " line gives its
    // value as the settings reader reads one: blanks before and after it
    // dropped, the first 255 bytes kept, a NUL among them, and cut set when
    // more than blanks went on past them. False at the end of the file.
    bool read_version_line(TEXT_FILE& file, bool& build_number, std::string& value, bool& cut)
    {
        value.clear();
        cut = false;
        size_t matched = 0;
        bool other = false;
        bool read = false;
        char c;
        while (file >> c)
        {
            read = true;
            if (c == '\n')
                break;
            if (other)
                continue;
            if (matched < BUILD_NUMBER_LINE_LENGTH)
                other = c != BUILD_NUMBER_LINE[matched++];
            else if (value.empty() && CONFIG_FILE::is_blank(c))
                continue;
            else if (value.size() < CONFIG_FILE::VALUE_SIZE)
                value += c;
            else
                cut = cut || !CONFIG_FILE::is_blank(c);
        }
        build_number = !other && matched == BUILD_NUMBER_LINE_LENGTH;
        while (!cut && !value.empty() && CONFIG_FILE::is_blank(value.back()))
            value.pop_back();
        if (value.size() >= CONFIG_FILE::VALUE_SIZE)
        {
            cut = true;
            value.resize(CONFIG_FILE::VALUE_SIZE - 1);
        }
        return read;
    }

    // The first build number other than 0 in version.h, or 0 when there is
    // none; a build number that is no version ends the generation.
    uint16_t read_build_number(TEXT_FILE& file, const std::string& path)
    {
        uint16_t build = 0;
        bool build_number = false;
        bool cut = false;
        std::string value;
        std::string refusal;
        while (build == 0 && read_version_line(file, build_number, value, cut))
            if (build_number && read_version_text(value, cut, build, refusal) == VERSION_TEXT::REFUSED)
                refuse_version(path, "BUILD_NUMBER", quoted_version(value, cut), refusal);
        return build;
    }

    // The record's depth in its tree: 1 for a top-level record.
    int depth_of(const ADD_ON* record)
    {
        int depth = 0;
        for (; record; record = record->parent)
            ++depth;
        return depth;
    }

    // The sub-folders of folder, hidden ones included. Links are passed
    // over: move_down enters a link at its target, so a link to an
    // ancestor would make the walk endless, and one leading elsewhere
    // would publish a folder that is not part of the add-ons.
    std::vector<std::string> add_on_folders(DISK_MANAGER& folder)
    {
        DM_FILE_INFO* list = nullptr;
        int32_t count = 0;
        folder.get_dir_list(1, 1, 0, list, count, nullptr, nullptr, nullptr);
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i)
        {
            if (DISK_MANAGER::is_link(folder, list[i].name))
                FRAMEWORK::output_trace("Link %s passed over", folder.get_path_string(list[i].name));
            else
                names.emplace_back(list[i].name);
        }
        DISK_MANAGER::free_list(list);
        return names;
    }

    // One line of at most size - 1 characters. A longer line is read to its
    // end and flagged. False at the end of the file.
    bool read_bounded_line(TEXT_FILE& file, char* line, size_t size, bool& too_long)
    {
        size_t length = 0;
        bool read = false;
        too_long = false;
        char c;
        while (file >> c)
        {
            read = true;
            if (c == '\n')
                break;
            if (length + 1 < size)
                line[length++] = c;
            else
                too_long = true;
        }
        line[length] = '\0';
        return read;
    }

    // Every line of the text file name of folder; false when it cannot be
    // opened. Lines longer than a description line continue as the next.
    bool add_description_file(ADD_ON& record, DISK_MANAGER& folder, const char* name)
    {
        char file_name[CONFIG_FILE::VALUE_SIZE];
        std::snprintf(file_name, sizeof file_name, "%s", name);
        TEXT_FILE* file = folder.open_text_file(file_name, FILE_MODE_READ, 0);
        if (!file)
            return false;
        std::vector<char> line(ADD_ON::LINE_SIZE);
        file->max_line = ADD_ON::LINE_SIZE;
        while (*file >> line.data())
            record.add_description_line(line.data());
        DISK_MANAGER::close(file);
        return true;
    }

    // The version and minimum version an add-on's settings give the
    // server's list. False, the add-on named in the log, when one cannot be
    // listed as written or the minimum is above the version: a client holds
    // every copy below its minimum for one to fetch again at every start.
    bool listed_versions(DISK_MANAGER& folder, CONFIG_FILE& settings, const char* file, const char* key,
                         const char* name, uint16_t& version, uint16_t& minimum)
    {
        const std::string path = folder.get_path_string(file);
        auto left_out = [&](const std::string& why) {
            FRAMEWORK::output_trace("%s: %s; the add-on %s is left out of the list", path.c_str(), why.c_str(), name);
            return false;
        };
        // One key's version; false when it is missing (with missing set)
        // or cannot be listed.
        auto read = [&](const char* id, uint16_t& number, bool& missing) {
            CONFIG_FILE::CONFIG_KEY entry;
            std::string refusal;
            if (read_settings_version(settings, folder, id, entry, number, missing, refusal))
                return true;
            return !missing && left_out(std::string(id) + " " + quoted_version(entry) + " cannot be listed: " +
                                        refusal + " " + VERSION_RANGE);
        };
        bool missing;
        if (!read(key, version, missing))
            return missing ? left_out(std::string("no ") + key) : false;
        if (!read("minimum_version", minimum, missing))
        {
            if (!missing)
                return false;
            minimum = version;
        }
        if (minimum > version)
            return left_out("minimum_version " + std::to_string(minimum) + " is above " + key + " " +
                            std::to_string(version) +
                            ": every installed copy would be below its minimum and fetched again at every start");
        return true;
    }

    void delete_crc_records(PTRARRAY& list)
    {
        for (int32_t i = 0; i < list.count; ++i)
            delete static_cast<CRC_INFO*>(list[i]);
        list.clear();
    }
}

// ---- data generation

void ADD_ONS_MANAGER::generate_data(bool generate_3d)
{
    ADD_ONS_MANAGER* manager = get_instance();
    if (!manager)
        return;
    // The records describe the developer's tree, not installed folders.
    manager->verify_versions = 0;

    // Every version is read before anything is recorded: a generation
    // that ends on one leaves the record file as it was.
    DISK_MANAGER cursor;
    const std::initializer_list<const char*> main_folder = {"shared", "code", "europe", "main"};
    if (!find_in_source_tree(cursor, main_folder))
        end_generation("Failed to get to shared/main folder\n%s", source_tree_missing(main_folder).c_str());
    char version_name[] = "version.h";
    TEXT_FILE* version_file = cursor.open_text_file(version_name, FILE_MODE_READ, 0);
    if (!version_file)
        end_generation("Failed to get to open version file");
    const uint16_t build = read_build_number(*version_file, cursor.get_path_string(version_name));
    DISK_MANAGER::close(version_file);
    console("  Got application build number %u\n", static_cast<unsigned>(build));

    if (!find_in_source_tree(cursor, {"client", "add_ons", "skins", DEFAULT_SKIN}))
        end_generation("Failed to get to default skin folder");
    uint16_t skin_version;
    if (!read_version(cursor, "skin.cfg", "internal_version", skin_version))
        end_generation("Failed to get default skin version number");
    console("  Got default skin (%s) build number %u\n", DEFAULT_SKIN, static_cast<unsigned>(skin_version));

    std::unique_ptr<ADD_ON> match;
    if (generate_3d && find_in_source_tree(cursor, {"client", "add_ons", MATCH_3D}))
    {
        uint16_t match_version;
        if (!read_version(cursor, "defaults.cfg", "version", match_version))
            end_generation("Failed to get match 3D version number");
        console("  Got 3D main add on build number %u\n", static_cast<unsigned>(match_version));
        match = generated(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, MATCH_3D, "3D Match View", match_version);
        for (const char* component : MATCH_3D_COMPONENTS)
        {
            if (!find_in_source_tree(cursor, {"client", "add_ons", MATCH_3D, component}))
                continue;
            uint16_t version;
            if (!read_version(cursor, "defaults.cfg", "version", version))
                end_generation("Failed to get 3D component (%s) version number", component);
            console("  Got 3D add on (%s) build number %u\n", component, static_cast<unsigned>(version));
            match->add_child(generated(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, component, component, version).release());
        }
        match->set_downloaded();
    }

    manager->clear();
    manager->set_add_on(generated(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", "Application", build).get(), 1);
    manager->set_add_on(generated(ADD_ON::ADD_ON_TYPE_SKIN, DEFAULT_SKIN, DEFAULT_SKIN, skin_version).get(), 1);
    if (match)
        manager->set_add_on(match.get(), 1);
    // Nothing else would tell that the generation produced nothing.
    if (!manager->save())
        end_generation("Failed to write %s", RECORD_FILE_NAME);
}

// ---- the server's list

void ADD_ONS_MANAGER::get_list()
{
    DISK_MANAGER root;
    if (!root.goto_path(FOLDER_ADD_ONS))
        no_application_add_on();
    get_list(root);
}

void ADD_ONS_MANAGER::get_list(const DISK_MANAGER& folder)
{
    // The mandatory and CRC records point into the installed list: they
    // go with it.
    clear_mandatory();
    delete_crc_records(crc_list);
    clear_installed();
    top_level_count = 0;

    populate_server_add_ons(folder, ADD_ON::ADD_ON_TYPE_APPLICATION, nullptr);
    populate_server_add_ons(folder, ADD_ON::ADD_ON_TYPE_SKIN, nullptr);
    populate_server_add_ons(folder, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, nullptr);

    DISK_MANAGER data;
    if (!data.goto_path(FOLDER_APPLICATION_DATA))
        return;
    char file_name[32];
    std::strcpy(file_name, MANDATORY_FILE);
    TEXT_FILE* file = data.open_text_file(file_name, FILE_MODE_READ, 0);
    if (!file)
        return;
    char line[MANDATORY_LINE_SIZE];
    bool too_long;
    while (read_bounded_line(*file, line, sizeof line, too_long))
    {
        if (too_long)
        {
            FRAMEWORK::output_trace("Line of %s starting %s is longer than a path and names no add-on",
                                    MANDATORY_FILE, line);
            continue;
        }
        ADD_ON* record = line[0] ? get_add_on(line, 0) : nullptr;
        if (!record)
            continue;
        for (int32_t i = -1; i < record->get_child_count(); ++i)
        {
            ADD_ON* entry = i < 0 ? record : record->get_child(i);
            if (mandatory_add_ons.find(entry) >= 0)
                FRAMEWORK::output_trace("WARNING: Add on %s appears twice in the mandatory file.", entry->title);
            else
            {
                FRAMEWORK::output_trace("Add on %s added to mandatory list", entry->title);
                mandatory_add_ons.add(entry);
            }
        }
    }
    DISK_MANAGER::close(file);
}

void ADD_ONS_MANAGER::populate_server_add_ons(const DISK_MANAGER& folder, ADD_ON::ADD_ON_TYPE type, ADD_ON* parent)
{
    switch (type)
    {
    case ADD_ON::ADD_ON_TYPE_APPLICATION:
    {
        DISK_MANAGER app(folder);
        ADD_ON* record = app.move_down("app", 0, 0) ? populate_server_add_on(app, type, nullptr) : nullptr;
        if (!record)
            no_application_add_on();
        mandatory_add_ons.add(record);
        break;
    }
    case ADD_ON::ADD_ON_TYPE_SKIN:
    {
        DISK_MANAGER skins(folder);
        if (!skins.move_down("skins", 0, 0))
            break;
        for (const std::string& name : add_on_folders(skins))
        {
            DISK_MANAGER skin(skins);
            if (name != "app" && skin.move_down(name.c_str(), 0, 0))
                populate_server_add_on(skin, type, parent);
        }
        break;
    }
    case ADD_ON::ADD_ON_TYPE_MISCELLANEOUS:
    {
        DISK_MANAGER here(folder);
        const bool too_deep = depth_of(parent) >= ADD_ON::MAX_DEPTH;
        for (const std::string& name : add_on_folders(here))
        {
            if (name == "app" || name == "skins")
                continue;
            // Clients refuse deeper trees, and no depth would stop a walk
            // through folders made on purpose.
            if (too_deep)
            {
                FRAMEWORK::output_trace("%s passed over: add-ons nest at most %d deep",
                                        here.get_path_string(name.c_str()), ADD_ON::MAX_DEPTH);
                continue;
            }
            DISK_MANAGER add_on(here);
            if (!add_on.move_down(name.c_str(), 0, 0))
                continue;
            if (ADD_ON* record = populate_server_add_on(add_on, type, parent))
                populate_server_add_ons(add_on, type, record);
        }
        break;
    }
    }
}

ADD_ON* ADD_ONS_MANAGER::populate_server_add_on(DISK_MANAGER& folder, ADD_ON::ADD_ON_TYPE type, ADD_ON* parent)
{
    // The folder's name is the record's path, which names the archive and
    // the client's install folder: only what a client accepts.
    char name[256];
    std::snprintf(name, sizeof name, "%s", folder.get_directory_name());
    if (!ADD_ON::is_safe_path(name))
    {
        FRAMEWORK::output_trace("Add-on folder %s passed over: not a plain name of 1 to %d bytes",
                                folder.location, ADD_ON::PATH_SIZE - 1);
        return nullptr;
    }

    const bool skin = type == ADD_ON::ADD_ON_TYPE_SKIN;
    const char* settings_name = skin ? "skin.cfg" : "defaults.cfg";
    CONFIG_FILE settings(settings_name, 0, FOLDER_BASE, 0);
    if (!settings.exists(folder))
        return nullptr;
    // The versions first: get_skin_info writes a missing internal_version
    // into the skin's settings, and a skin left out is left as it is.
    uint16_t version, minimum;
    if (!listed_versions(folder, settings, settings_name, skin ? "internal_version" : "version", name, version,
                         minimum))
        return nullptr;
    char skin_name[256];
    char skin_description[256];
    if (skin)
    {
        int16_t height, width;
        uint16_t internal_version;
        if (!GUI_SKIN::get_skin_info(settings, folder, nullptr, skin_name, nullptr, skin_description, nullptr,
                                     nullptr, height, width, internal_version))
            return nullptr;
    }

    auto record = std::make_unique<ADD_ON>();
    record->version = version;
    record->minimum_version = minimum;
    record->type = type;
    record->set_enabled(1);

    if (skin)
    {
        record->set_title(skin_name);
        record->add_description_line(skin_description);
    }
    else
    {
        char value[CONFIG_FILE::VALUE_SIZE];
        record->set_title(settings.read(folder, "title", value) ? value : name);
        if (settings.read(folder, "description_file", value))
        {
            if (!add_description_file(*record, folder, value))
                FRAMEWORK::output_trace("Description file %s of %s cannot be read", value, name);
        }
        else if (settings.read(folder, "description", value))
            record->add_description_line(value);
    }
    if (record->get_description_line_count() == 0)
    {
        char line[32];
        std::snprintf(line, sizeof line, "Build %d", static_cast<int>(record->version));
        record->add_description_line(line);
    }

    if (DISK_MANAGER::file_exists(folder, "add_on.png"))
        record->logo->load(folder, "add_on.png", -1, -1);
    record->set_path(name);

    auto add_crc = [&](uint8_t platform, const char* archive) {
        CRC_INFO* info = new CRC_INFO;
        info->add_on = record.get();
        info->platform_id = platform;
        CRC_INFO::set_crc(folder, archive, *info);
        crc_list.add(info);
    };
    if (type == ADD_ON::ADD_ON_TYPE_APPLICATION)
    {
        add_crc(1, "app_win32.tar.gz");
        add_crc(3, "app_mac.tar.gz");
        add_crc(4, "app_x11i86.tar.gz");
    }
    else
        add_crc(0, (std::string(record->path) + ".tar.gz").c_str());

    record->size = get_archive_size(folder);

    ADD_ON* built = record.release();
    if (parent)
        built->set_parent(parent);
    else
        ++top_level_count;
    FRAMEWORK::output_trace("%s version %u added to download list", built->path, static_cast<unsigned>(built->version));
    installed_add_ons.add(built);
    return built;
}

uint32_t ADD_ONS_MANAGER::get_archive_size(DISK_MANAGER& folder)
{
    DM_FILE_INFO* list = nullptr;
    int32_t count = 0;
    folder.get_dir_list(0, 1, 0, list, count, "tar.gz", nullptr, nullptr);
    uint32_t largest = 0;
    for (int32_t i = 0; i < count; ++i)
        if (list[i].size > largest)
            largest = list[i].size;
    DISK_MANAGER::free_list(list);
    return largest;
}
