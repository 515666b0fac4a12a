// Something in the way of a name a program makes for itself (its record,
// its lock, a staging copy, a scratch folder, the client's version folder),
// and what the run must leave there and say of it: the same for every
// program that makes the installation's names. Header-only; test code only.
#pragma once

#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx_testing
{
    enum class IN_THE_WAY
    {
        FILE,    // a regular file (mode 000 where a folder goes)
        PIPE,
        FOLDER,  // a folder with a file in it
        LINK,    // a link to a file outside the installation
    };

    inline const std::vector<IN_THE_WAY>& in_the_way_kinds()
    {
        static const std::vector<IN_THE_WAY> kinds = {IN_THE_WAY::FILE, IN_THE_WAY::PIPE, IN_THE_WAY::FOLDER,
                                                      IN_THE_WAY::LINK};
        return kinds;
    }

    inline const char* in_the_way_name(IN_THE_WAY kind)
    {
        switch (kind)
        {
        case IN_THE_WAY::FILE:
            return "a file";
        case IN_THE_WAY::PIPE:
            return "a pipe";
        case IN_THE_WAY::FOLDER:
            return "a folder with a file in it";
        case IN_THE_WAY::LINK:
            return "a link";
        }
        return "";
    }

    // What the program makes at the name.
    enum class OWN_USE
    {
        FILE,     // a file is made there: a folder is moved aside
        SCRATCH,  // a folder is made there anew: the install's own folder there (it holds the install's mark)
                  // is deleted, a person's folder or a file that holds anything set aside
        INSTALL,  // an add-on's own folder (the client's version, a skin's, a component's): a folder there is
                  // the old install, a file that holds anything set aside
        LAYOUT,   // a folder installs go below ("client", "skins", a composite's): a folder there is entered,
                  // a file that holds anything set aside
    };

    // A file's bytes; "" for anything else, which a failed run may leave
    // (a pipe would hold the reading test).
    inline std::string read_regular(const std::string& path)
    {
        return std::filesystem::is_regular_file(std::filesystem::symlink_status(path)) ? read_file(path)
                                                                                        : std::string();
    }

    // Writes theirs, a file outside the installation that a link names
    // (expect_cleared checks that it stays as it is), clears path and
    // plants kind there. Throws when it cannot.
    inline void plant_in_the_way(IN_THE_WAY kind, OWN_USE use, const std::string& path, const std::string& theirs)
    {
        write_file(theirs, "theirs");
        std::filesystem::remove_all(path);
        switch (kind)
        {
        case IN_THE_WAY::FILE:
            write_file(path, "in the way\n");
            if ((use == OWN_USE::INSTALL || use == OWN_USE::LAYOUT) && chmod(path.c_str(), 0) != 0)
                throw std::runtime_error("cannot take the mode of " + path);
            break;
        case IN_THE_WAY::PIPE:
            plant_special(SPECIAL::PIPE, path);
            break;
        case IN_THE_WAY::FOLDER:
            plant_special(SPECIAL::FOLDER, path);
            break;
        case IN_THE_WAY::LINK:
            if (symlink(theirs.c_str(), path.c_str()) != 0)
                throw std::runtime_error("cannot plant a link at " + path);
            break;
        }
    }

    // After a run that cleared what plant_in_the_way put at item (whose
    // purpose is as the program says it): nothing outside the name was
    // touched, a folder at a file's name was moved aside with what it
    // holds, as was a file at a folder's name where installs go, that an
    // add-on is installed into or at a scratch folder's name, and what went
    // is said once in log, after lead (the line's prefix). A file at a
    // file's name is one (emptied, appended to, or replaced whole); at a
    // scratch folder's name and at an add-on's own folder a folder the
    // install did not put there (it holds no mark of the install) is a
    // person's, set aside with what it holds, and where installs go below
    // it the folder is used, what it holds kept.
    inline void expect_cleared(IN_THE_WAY kind, OWN_USE use, const std::string& item, const std::string& purpose,
                               const std::string& theirs, const std::string& log, const std::string& lead)
    {
        namespace fs = std::filesystem;
        EXPECT_EQ(read_regular(theirs), "theirs");
        const std::string aside = item + ".moved-aside";
        if (kind == IN_THE_WAY::FOLDER && use != OWN_USE::LAYOUT)
        {
            EXPECT_EQ(read_regular(aside + "/inside"), "kept");
        }
        else if (kind == IN_THE_WAY::FILE && use != OWN_USE::FILE)
        {
            // Its mode may be 000: its size tells that it is whole.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(aside)));
            EXPECT_EQ(fs::exists(aside) ? fs::file_size(aside) : 0u, std::string("in the way\n").size());
        }
        else if (kind == IN_THE_WAY::FOLDER && use == OWN_USE::LAYOUT)
        {
            EXPECT_EQ(read_regular(item + "/inside"), "kept");
            EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
        }
        else
        {
            EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
        }

        const std::string where = " stood where " + purpose + " goes\n";
        std::string said;
        if (kind == IN_THE_WAY::PIPE)
            said = "deleted " + item + ": a pipe (FIFO)" + where;
        else if (kind == IN_THE_WAY::LINK)
            said = "deleted " + item + ": a link to " + theirs + where;
        else if (kind == IN_THE_WAY::FILE && use != OWN_USE::FILE)
            said = "moved " + item + " aside to " + aside + ": a file" + where;
        else if (kind == IN_THE_WAY::FOLDER && use == OWN_USE::FILE)
            said = "moved " + item + " aside to " + aside + ": a folder holding 1 item" + where;
        else if (kind == IN_THE_WAY::FOLDER && use == OWN_USE::INSTALL)
            said = "moved " + item + " aside to " + aside +
                   ": a folder holding 1 item that the install did not put there" + where;
        else if (kind == IN_THE_WAY::FOLDER && use == OWN_USE::SCRATCH)
            said = "moved " + item + " aside to " + aside +
                   ": a folder holding 1 item (it holds no mark of the install)" + where;
        if (!said.empty())
        {
            EXPECT_EQ(count_of(log, lead + said), 1) << log;
        }
        else
        {
            EXPECT_EQ(count_of(log, " stood where "), 0) << log;
        }
        // One line for the thing: the start's repair, which met a person's
        // entry at a scratch name first, leaves it to the install.
        if (use == OWN_USE::SCRATCH)
        {
            EXPECT_EQ(count_of(log, item + " is "), 0) << log;
        }
    }

    // After a run that fetched the client's program again into the
    // installation at root: the update is in, the record and the lock are
    // files of their own, nothing of the install is left beside it, and
    // the log has no error that points back at earlier lines.
    inline void expect_installed(const std::string& root, const std::string& log)
    {
        namespace fs = std::filesystem;
        EXPECT_EQ(count_of(log, "see the lines before"), 0) << log;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root + "/add_ons/client/app_7/quendale"))) << log;
        for (const std::string& file : {root + "/add_ons/add_ons.bin", root + "/installation.lock"})
        {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
            EXPECT_EQ(fs::hard_link_count(file), 1u) << file;
        }
        for (const char* side : {"/add_ons/client/.app_7.staging", "/add_ons/client/.app_7.old"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(root + side))) << side;
    }

    // The mark the install leaves in a client version's folder it wrote
    // ("app_<version>"), for a fixture that stands for an installed
    // version.
    inline void mark_client_installed(const std::string& folder, unsigned version)
    {
        write_file(folder + "/.installed", "0 " + std::to_string(version) + " app\n");
    }

    // The client's folder as a person may keep it (on another disk, behind
    // a link at "add_ons/client", or the installation's own): folders of
    // their own, with and without "_", numbers above and below the
    // client's 7, beside two older versions of the client the install
    // wrote, "app_3" and "app_5". Folders and links of the person's at
    // version names are no versions: "app_1" and "app_60", an older and a
    // newer name than every version's, links at "app_4" and "app_61" to
    // folders of the person's elsewhere, and copies of the installed
    // version's files at "app_62" and "app_63" (as "cp app_7/* app_62/"
    // makes them: the files, "autopatch.cfg" among them, not the install's
    // hidden mark), which were counted the two newest versions.
    inline const std::vector<std::string>& persons_client_folders()
    {
        static const std::vector<std::string> names = {"tax_2023", "old_photos", "my_music", "notes",
                                                       "holiday_2019", "holiday_2020", "holiday_2021",
                                                       "work_files", "app_07", "app_7x", "app_",
                                                       "app_1", "app_60", "app_62", "app_63"};
        return names;
    }
    inline const std::vector<std::string>& persons_client_links()
    {
        static const std::vector<std::string> names = {"app_4", "app_61"};
        return names;
    }
    // A folder of the person's with a file that names it.
    inline void plant_persons_folder(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        write_file(folder + "/mine.txt", std::filesystem::path(folder).filename().string());
    }
    // A person's copy of an installed version's folder from as "cp from/*
    // to/" makes it (the hidden mark left behind), with a file that names it.
    inline void plant_persons_copy(const std::string& from, const std::string& to)
    {
        namespace fs = std::filesystem;
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(from))
            if (entry.path().filename().string()[0] != '.')
                fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive);
        write_file(to + "/mine.txt", fs::path(to).filename().string());
    }
    // "a folder holding 2 items", as the lines count what a folder holds.
    inline std::string folder_holding(const std::string& folder)
    {
        const auto items = std::distance(std::filesystem::directory_iterator(folder),
                                         std::filesystem::directory_iterator());
        return "a folder holding " + std::to_string(items) + (items == 1 ? " item" : " items");
    }
    // Plants them in client, whose "app_7" is the installed version; the
    // links lead into linked_to, a folder of the person's outside it.
    inline void plant_persons_client_folders(const std::string& client, const std::string& linked_to)
    {
        for (const std::string old : {"app_3", "app_5"})
        {
            std::filesystem::create_directories(client + "/" + old);
            write_file(client + "/" + old + "/autopatch.cfg", old);
            mark_client_installed(client + "/" + old, static_cast<unsigned>(std::stoul(old.substr(4))));
        }
        for (const std::string& name : persons_client_folders())
        {
            if (name == "app_62" || name == "app_63")
                plant_persons_copy(client + "/app_7", client + "/" + name);
            else
                plant_persons_folder(client + "/" + name);
        }
        for (const std::string& name : persons_client_links())
        {
            plant_persons_folder(linked_to + "/" + name);
            std::filesystem::create_directory_symlink(linked_to + "/" + name, client + "/" + name);
        }
    }
    // What a start says of a person's folder or link at a version's name
    // in client, once.
    inline std::string persons_version_name_line(const std::string& client, const std::string& name,
                                                 const std::string& linked_to)
    {
        const std::string at = client + "/" + name;
        const std::string what =
            std::filesystem::is_symlink(at)
                ? "a link to " + linked_to + "/" + name + " and the install never makes a link there"
                : folder_holding(at) + " that the install did not put there as app version " + name.substr(4) +
                      " (it holds no mark of the install, and the add-ons record names no such install)";
        return at + " is " + what + ": it is no version of the client, and is left as it is\n";
    }
    // After a start of a program that runs the engine (lead: the prefix of
    // its lines): the person's folders and links with their files are
    // there, each said once as left, the links still links; the client's
    // versions installed are there; those gone are not, and of them the
    // ones deleted_now are said once as deleted by this start, and nothing
    // else was deleted; others_said more folders of the person's at a
    // version's name were said, and others_deleted more lines say a
    // deletion.
    inline void expect_persons_client_folders_kept(const std::string& client, const std::string& linked_to,
                                                   const std::string& log, const std::string& lead,
                                                   const std::vector<int>& installed, const std::vector<int>& gone,
                                                   const std::vector<int>& deleted_now, int others_said = 0,
                                                   int others_deleted = 0)
    {
        namespace fs = std::filesystem;
        for (const std::string& name : persons_client_folders())
            EXPECT_EQ(read_regular(client + "/" + name + "/mine.txt"), name) << log;
        for (const std::string& name : persons_client_links())
        {
            EXPECT_TRUE(fs::is_symlink(client + "/" + name)) << name << "\n" << log;
            EXPECT_EQ(read_regular(linked_to + "/" + name + "/mine.txt"), name) << log;
        }
        int said = 0;
        for (const std::vector<std::string>* names : {&persons_client_folders(), &persons_client_links()})
            for (const std::string& name : *names)
            {
                const bool version_name = name.rfind("app_", 0) == 0 && name.size() > 4 && name[4] != '0' &&
                                          name.find_first_not_of("0123456789", 4) == std::string::npos;
                said += version_name;
                if (version_name)
                {
                    EXPECT_EQ(count_of(log, lead + persons_version_name_line(client, name, linked_to)), 1)
                        << persons_version_name_line(client, name, linked_to) << log;
                }
            }
        // Nothing else is said so: not the names that are no version's.
        EXPECT_EQ(count_of(log, ": it is no version of the client"), said + others_said) << log;
        for (const int version : installed)
            EXPECT_TRUE(fs::is_regular_file(client + "/app_" + std::to_string(version) + "/autopatch.cfg"))
                << version << "\n" << log;
        for (const int version : gone)
        {
            const std::string name = "app_" + std::to_string(version);
            EXPECT_FALSE(fs::exists(fs::symlink_status(client + "/" + name))) << log;
            const bool now = std::find(deleted_now.begin(), deleted_now.end(), version) != deleted_now.end();
            EXPECT_EQ(count_of(log, lead + "deleted " + client + "/" + name + ": app version " +
                                        std::to_string(version) +
                                        " is older than the two newest versions of the client, which are kept\n"),
                      now ? 1 : 0)
                << log;
        }
        EXPECT_EQ(count_of(log, "deleted "), static_cast<int>(deleted_now.size()) + others_deleted) << log;
    }

    // The folders of the game's data below "add_ons" that a link may put
    // on another disk, with the words of their purpose and a file an
    // installed home holds there.
    struct GAME_DATA_FOLDER
    {
        const char* folder;
        const char* purpose;
        const char* file;
    };
    inline const std::vector<GAME_DATA_FOLDER>& game_data_folders()
    {
        static const std::vector<GAME_DATA_FOLDER> folders = {
            {"client", "the folder of the client's versions", "app_7/quendale"},
            {"skins", "the folder of the skins", "viredudi/skin.cfg"},
        };
        return folders;
    }
    // What is said of a link at link to target, which does not exist.
    inline std::string not_mounted_words(const std::string& link, const std::string& target)
    {
        return link + " is a link to " + target +
               ", which does not exist: the folder it leads to is not there (is its disk mounted?), and nothing "
               "is made in its place";
    }
}
