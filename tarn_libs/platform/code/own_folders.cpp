// The folders the programs make for themselves, one row each: the one
// place that decides, per folder, whether a link at its name is followed,
// what a link to nothing there means, and what the line that clears it
// calls it. Callers ask for a folder by its row, never with a rule of
// their own.
#include "tarn_libs/platform/code/disk_manager.h"

#include <cstddef>
#include <string>

namespace
{
    enum class LINK_TO_NOTHING
    {
        NOT_MOUNTED,
        GOES,
    };

    struct OWN_FOLDER_ROW
    {
        OWN_FOLDER which;
        // Null: named by the caller (a cluster, a composite, a skin).
        const char* name;
        // Where goto_own_folder starts; rows without one are claimed in the
        // folder the caller stands in.
        bool has_root;
        FOLDER_ID root;
        // FOLDER: a link to a folder is followed (the game, its add-ons or
        // its client on another disk). FOLDER_ITSELF: any link goes, never
        // what it names, where the program deletes in the folder (the
        // downloads clean-up), writes settings into it, copies into it
        // (which would land outside the installation), or puts an unpacked
        // folder in its place.
        host::NAME_USE use;
        // What a link to nothing at the name is. NOT_MOUNTED: a folder kept
        // on a disk that is not mounted now; it is said, the link kept and
        // nothing made or fetched in its place, so that the next start
        // with the disk back finds it as it was. GOES: it goes, said, as
        // any link that leads to no folder, and the folder is made (a row
        // that never follows links has nothing to wait for).
        LINK_TO_NOTHING link_to_nothing;
        // What the folder is for, in the line that says what stood there;
        // "%s" is what it is named after (the caller's words, else its
        // name).
        const char* purpose;
    };

    // In the order of OWN_FOLDER, which row_of relies on. The folders that
    // hold the game's data (the installation, "add_ons", "client",
    // "skins") may be kept on another disk: a link to nothing there is
    // that disk not mounted. Had it gone, the whole game or client would
    // be fetched again into the installation, and the player's set-up
    // lost when the disk came back.
    constexpr OWN_FOLDER_ROW own_folders[] = {
        {OWN_FOLDER::INSTALLATION, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::NOT_MOUNTED,
         "the per-user installation's folder"},
        // The downloads clean-up deletes in "temp/downloads": through a link
        // here it emptied a person's folder.
        {OWN_FOLDER::TEMPORARY, "temp", false, FOLDER_BASE, host::NAME_USE::FOLDER_ITSELF, LINK_TO_NOTHING::GOES,
         "the installation's temporary folder"},
        {OWN_FOLDER::ADD_ONS, "add_ons", false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::NOT_MOUNTED,
         "the installation's add-ons folder"},
        // The person's own documents: nothing is made in place of a link
        // they made.
        {OWN_FOLDER::USER_DATA, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::NOT_MOUNTED,
         "the user's documents folder of the application"},
        {OWN_FOLDER::DOWNLOADS, "downloads", true, FOLDER_TEMPORARY, host::NAME_USE::FOLDER_ITSELF,
         LINK_TO_NOTHING::GOES, "the downloads folder"},
        {OWN_FOLDER::CLIENT_VERSIONS, "client", true, FOLDER_ADD_ONS, host::NAME_USE::FOLDER,
         LINK_TO_NOTHING::NOT_MOUNTED, "the folder of the client's versions"},
        {OWN_FOLDER::SKINS, "skins", true, FOLDER_ADD_ONS, host::NAME_USE::FOLDER, LINK_TO_NOTHING::NOT_MOUNTED,
         "the folder of the skins"},
        // Below "add_ons", a composite's components and a skin built from
        // its sources are the install's or the build's own, fetched or
        // made again whole: a link to nothing there goes and the folder is
        // made, as for any link to no folder. A game kept on another disk
        // is linked at the folders above, which wait for it.
        {OWN_FOLDER::COMPONENTS, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::GOES,
         "the folder of the components of %s"},
        // The unpacked folder is renamed into its place: a link there would
        // be replaced anyway, and a file that holds anything is kept.
        {OWN_FOLDER::ADD_ON, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER_ITSELF, LINK_TO_NOTHING::GOES,
         "the folder of %s"},
        {OWN_FOLDER::SKIN, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::GOES,
         "the folder of the skin %s"},
        {OWN_FOLDER::SETTINGS, "config", false, FOLDER_BASE, host::NAME_USE::FOLDER_ITSELF, LINK_TO_NOTHING::GOES,
         "the settings folder"},
        // The log says what a run did, this run too: a link to nothing
        // there goes, said in the new log, rather than a run without one.
        {OWN_FOLDER::LOG, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::GOES,
         "the log's folder"},
        // Followed, a link would copy the launcher outside the installation,
        // and the next start would find its folder missing and copy again.
        {OWN_FOLDER::COPY, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER_ITSELF, LINK_TO_NOTHING::GOES,
         "a folder this program copies"},
        // Made on request below a root that is there ("$APPDATA/debug"),
        // for what a program writes for a developer: a link to nothing
        // goes as at the log's folder.
        {OWN_FOLDER::PATH, nullptr, false, FOLDER_BASE, host::NAME_USE::FOLDER, LINK_TO_NOTHING::GOES,
         "a folder of a path this program uses"},
    };

    constexpr bool rows_in_order()
    {
        size_t index = 0;
        for (const OWN_FOLDER_ROW& row : own_folders)
            if (static_cast<size_t>(row.which) != index++ ||
                (row.use != host::NAME_USE::FOLDER && row.link_to_nothing != LINK_TO_NOTHING::GOES))
                return false;
        return index == static_cast<size_t>(OWN_FOLDER::PATH) + 1;
    }
    static_assert(rows_in_order(), "one row for each OWN_FOLDER, in its order; only a followed link waits");

    const OWN_FOLDER_ROW& row_of(OWN_FOLDER which)
    {
        return own_folders[static_cast<size_t>(which)];
    }

    const char* name_of(const OWN_FOLDER_ROW& row, const char* name)
    {
        return name ? name : row.name;
    }
}

std::string DISK_MANAGER::own_folder_purpose(OWN_FOLDER which, const char* about)
{
    std::string purpose = row_of(which).purpose;
    const size_t mark = purpose.find("%s");
    if (mark != std::string::npos)
        purpose.replace(mark, 2, about ? about : "");
    return purpose;
}

bool DISK_MANAGER::own_folder_unmounted(OWN_FOLDER which, const char* name, std::string* problem)
{
    const OWN_FOLDER_ROW& row = row_of(which);
    name = name_of(row, name);
    if (row.link_to_nothing != LINK_TO_NOTHING::NOT_MOUNTED || !is_link_to_nothing(*this, name))
        return false;
    if (problem)
    {
        const std::string at = get_path_string(name);
        *problem = at + " is " + host::entry_words(at) +
                   ": the folder it leads to is not there (is its disk mounted?), and nothing is made in its place";
    }
    return true;
}

bool DISK_MANAGER::claim_own_folder(OWN_FOLDER which, const char* name, std::string* problem, const char* about)
{
    const OWN_FOLDER_ROW& row = row_of(which);
    name = name_of(row, name);
    if (own_folder_unmounted(which, name, problem))
        return false;
    return claim_folder(name, row.use, own_folder_purpose(which, about ? about : name).c_str(), problem);
}

const char* DISK_MANAGER::own_folder_name(OWN_FOLDER which)
{
    return row_of(which).name;
}

bool DISK_MANAGER::enter_own_folder(OWN_FOLDER which, const char* name, std::string* problem)
{
    const OWN_FOLDER_ROW& row = row_of(which);
    name = name_of(row, name);
    if (own_folder_unmounted(which, name, problem))
        return false;
    if ((row.use != host::NAME_USE::FOLDER && is_link(*this, name)) || !move_down(name, 0, 0))
    {
        if (problem)
            *problem = not_a_folder_words(get_path_string(name));
        return false;
    }
    return true;
}

bool DISK_MANAGER::claim_own_name(OWN_FOLDER which, const char* name, std::string* problem, const char* about)
{
    const OWN_FOLDER_ROW& row = row_of(which);
    name = name_of(row, name);
    if (own_folder_unmounted(which, name, problem))
        return false;
    return claim_name(name, row.use, own_folder_purpose(which, about ? about : name).c_str(), problem);
}

bool DISK_MANAGER::goto_own_folder(OWN_FOLDER which, std::string* problem)
{
    const OWN_FOLDER_ROW& row = row_of(which);
    if (!row.has_root)
    {
        if (problem)
            *problem = own_folder_purpose(which) + " has no place of its own";
        return false;
    }
    if (!goto_path(row.root))
    {
        if (problem)
        {
            const OWN_FOLDER root = row.root == FOLDER_TEMPORARY ? OWN_FOLDER::TEMPORARY : OWN_FOLDER::ADD_ONS;
            *problem = own_folder_purpose(root) + " cannot be had: " + root_problem(row.root);
        }
        return false;
    }
    return claim_own_folder(which, nullptr, problem);
}
