// ADD_ONS_MANAGER: the process-wide registry of add-on records: the
// installed list kept in add_ons.bin, the list the patch server requires,
// the add-ons the user has been shown, and the check of installed versions
// against their files. Also the CRC-32 helpers of the archives.
//
// add_ons.bin, in the add-ons root: [u8 byte order][u16 data version]
// [u32 n][n records][u32 m][m viewed records] (the viewed part only above
// version 1099). This system writes big-endian, version 1620.
//
// Threads: the required list changes only under available_lock. The other
// lists have no lock of their own: callers on different threads serialise
// their use of the manager (the launcher's auto-patch data lock).
#pragma once

#include "autopatch/shared/code/add_on.h"

#include "tarn_libs/modules/code/threading/mutex.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DATA_DEVICE;
class DISK_MANAGER;

// Server side: the CRC-32 of one add-on's archive for one platform.
struct CRC_INFO
{
    ADD_ON* add_on = nullptr;  // not owned
    uint8_t platform_id = 0;   // 0 any, 1 Windows, 3 Mac, 4 the X11 Intel build
    uint32_t crc = 0;

    // The CRC of the named file of folder; 0 when it cannot be read.
    static void set_crc(DISK_MANAGER& folder, const char* name, CRC_INFO& record);
};

// The CRC-32 (zlib, started from 0) of a whole file, read in steps. False
// when the file cannot be opened or read to its end: a CRC of 0 is a real
// value and must never stand for a failure.
bool get_crc_from_file(DISK_MANAGER& folder, const char* name, uint32_t& crc);

class ADD_ONS_MANAGER
{
public:
    static constexpr const char* RECORD_FILE_NAME = install_names::RECORD_FILE_NAME;
    static constexpr int32_t MAX_AVAILABLE = 1000;
    // A client version's settings file, whose EXE_NAME names its program,
    // and the program's name without one (the launcher starts the same).
    static constexpr const char* CLIENT_SETTINGS_FILE_NAME = "autopatch.cfg";
    static constexpr const char* DEFAULT_CLIENT_PROGRAM = "qnd.exe";

    // Creates the instance (verify: check installed versions before each
    // save) and reads the record file; nothing when one exists.
    static void startup(uint8_t verify);
    static ADD_ONS_MANAGER* get_instance();
    // Deletes the instance with every record it owns.
    static void shutdown();

    ADD_ONS_MANAGER();
    ~ADD_ONS_MANAGER();
    ADD_ONS_MANAGER(const ADD_ONS_MANAGER&) = delete;
    ADD_ONS_MANAGER& operator=(const ADD_ONS_MANAGER&) = delete;

    // Reads the record file once, then saves it in the current form.
    void initialise();
    // The paths of the composite add-ons (top-level records with
    // components) the record file names as it stands, read without
    // checking them against the folders: for the start's repair, which
    // puts folders back before that check. Empty when there is no record
    // file or it cannot be read.
    static std::vector<std::string> recorded_composites();

    // The first installed top-level record, or direct child of one, whose
    // path (or title, with by_title) is name, and of that type where one is
    // given (ANY_TYPE: any); each top-level record is tested before its
    // children.
    static constexpr int32_t ANY_TYPE = -1;
    ADD_ON* get_add_on(const char* name, uint8_t by_title, int32_t type = ANY_TYPE) const;
    // The installed list names add_on as installed at its folder: an entry
    // of its type and path, below entries of its ancestors' paths (a
    // component of the same composite), and for the client of its version
    // (its folder's name). What tells an install made before the install
    // marked its folders from a person's copy of its files.
    bool names_installed(const ADD_ON& add_on) const;
    // Records the whole top-level tree of record as installed (a copy: the
    // caller keeps record), in place of the entry of the same type and
    // path: a skin and a miscellaneous add-on of one name are two add-ons.
    // Saves unless no_save (save, cause with it); false when that save
    // failed.
    bool set_add_on(const ADD_ON* record, uint8_t no_save, std::string* cause = nullptr);
    // Optionally deletes the add-on's folder, then drops every installed
    // top-level entry of the record's type and path and deletes record,
    // which the call owns.
    void remove_add_on(ADD_ON* record, uint8_t delete_files, uint8_t no_save);

    // The required list from a message body at data_version: u32 count (0
    // to 1000) and the records. False, with the list empty, on any
    // failure.
    bool set_available(uint16_t data_version, const DATA_DEVICE& message);

    void clear_available();
    void clear_installed();
    void clear_viewed();
    void clear_mandatory();
    void clear();

    // Marks record (or, for a composite, each failing component) for
    // download when its install folder or version file disagrees with it,
    // or, for a client version, when its settings file is missing or its
    // program is missing or cannot be run (run_program would refuse it).
    // A client version so marked is said (engine_lines: the console and
    // the log), once a process, and so is any add-on whose marker file
    // (skin.cfg, defaults.cfg) is missing or empty.
    void verify_installed_add_on_version(ADD_ON* record) const;
    // The program a client version folder names: its settings file's
    // EXE_NAME, DEFAULT_CLIENT_PROGRAM without one; "" without the file,
    // and "" with refusal saying so for an EXE_NAME longer than its field
    // (cut, it would name another program).
    static std::string client_program(DISK_MANAGER& version_folder, std::string& refusal);
    // Why the check above counts a client version folder as not installed
    // (its settings file is missing, or its program is missing or refused
    // by check_program), so that the next start fetches it again; "" when
    // the check passes it.
    static std::string client_version_fault(DISK_MANAGER& version_folder);

    // Replaces add_ons.bin through a temporary file: a failed save keeps
    // the previous file. A file that already holds these records is left
    // as it is (true). Both names are this program's own and are cleared
    // first (claim_record_names), and the temporary file is never written
    // through a link. False when the records could not be written;
    // save_problem then says why (the entry and the system's reason). A
    // name of the record that cannot be cleared is said once a process,
    // or, with cause, is put there for the caller's stop to say, and said
    // by nothing here.
    bool save(std::string* cause = nullptr);
    std::string save_problem;
    // Before an add-on's archive is asked for: the record can take its
    // install. The add-ons folder lets entries be made, renamed and removed
    // in it (not immutable, append-only or read-only, and writable by this
    // process); the record's names are cleared as save clears them (the
    // record file neither immutable nor a mount point, which a save's
    // rename would fail on) and a file can be made and removed at the
    // staging copy's name. False with why in problem, the stop's cause:
    // nothing here says it.
    static bool record_can_be_written(std::string& problem);
    // The record's folder lets its staging copy be made, renamed and
    // removed in it (host::folder_changes_allowed); false with why in
    // problem.
    static bool record_folder_takes_changes(DISK_MANAGER& folder, std::string& problem);
    // Clears the record's staging name and the record file's name in
    // folder (install_names::clear, RECORD_STAGING and RECORD), each
    // settled by engine_lines::settle: what was done is said, and where a
    // name cannot be had, that is said or, with cause, put there for the
    // caller's stop. False where one cannot be had, its words in refusal
    // (when given) either way.
    static bool claim_record_names(DISK_MANAGER& folder, std::string* cause, std::string* refusal = nullptr);
    // True when the file name of folder exists and holds exactly bytes.
    static bool file_holds(DISK_MANAGER& folder, const char* name, const std::string& bytes);

    // The viewed list becomes copies of the required list; saves.
    void set_all_viewed();
    // The record's path is on neither the viewed nor the installed list.
    bool new_add_on(const ADD_ON* record) const;
    // Some required record's path is not on the viewed list.
    bool unviewed_available_add_ons() const;
    // The CRC of the first CRC record of that add-on for the platform (or
    // for any); 0 when there is none.
    uint32_t get_crc(const ADD_ON* record, char platform) const;

    // ---- developer tools (add_ons_generate.cpp), main thread only

    // The data-generation mode, after startup: the installed list becomes
    // the client, the default skin and, with generate_3d, the 3D match view
    // with its components, at the build numbers of the developer source
    // tree ("ostra", found upward from the base folder), written unchecked
    // to the record file. Ends the process (status 1, the reason on
    // standard error) when the tree is incomplete or the file cannot be
    // written.
    static void generate_data(bool generate_3d = false);
    // The server's list of the add-ons root, or of folder: every add-on
    // folder's record (components also as children of their composites)
    // on the installed list, its archives' CRCs on crc_list, and the
    // mandatory list from "mandatory_add_ons.txt" of the application data
    // folder. Ends the process when the client's folder "app" has no
    // record.
    void get_list();
    void get_list(const DISK_MANAGER& folder);
    // The add-on folders of one type in folder ("app", the folders in
    // "skins", or the other sub-folders with their components), built
    // under parent. Links and folders deeper than ADD_ON::MAX_DEPTH are
    // passed over.
    void populate_server_add_ons(const DISK_MANAGER& folder, ADD_ON::ADD_ON_TYPE type, ADD_ON* parent);
    // The record of the add-on folder folder, appended to the installed
    // list (and to parent's children); null when the folder's name is no
    // record path or its settings file or version cannot be read.
    ADD_ON* populate_server_add_on(DISK_MANAGER& folder, ADD_ON::ADD_ON_TYPE type, ADD_ON* parent);
    // The largest file of folder whose name ends in "tar.gz" (hidden ones
    // included); 0 when there is none.
    static uint32_t get_archive_size(DISK_MANAGER& folder);

    PTRARRAY installed_add_ons;  // ADD_ON*, top-level, owned
    PTRARRAY available_add_ons;  // ADD_ON*, owned, at most 1000
    PTRARRAY mandatory_add_ons;  // ADD_ON*, not owned
    PTRARRAY viewed_add_ons;     // ADD_ON*, owned
    PTRARRAY crc_list;           // CRC_INFO*, owned
    int32_t top_level_count = 0;
    uint8_t initialised = 0;
    uint8_t verify_versions = 0;
    MUTEX available_lock;

private:
    ADD_ON* find_installed_top_level(const ADD_ON& record) const;
    // Add-ons already said as fetched again ("client app version 7"), and
    // folders whose mark could not be written: every save checks them
    // again.
    mutable std::vector<std::string> told_refetches;
    mutable std::vector<std::string> told_unmarked;
    // An install the record names whose folder holds no whole mark of it
    // (made before the install marked its folders, or its mark cut short:
    // standing says which): its folder gets the mark now, said.
    void mark_recorded_install(const ADD_ON& record, DISK_MANAGER& folder,
                               const install_names::STANDING& standing) const;
    bool write_records(DATA_DEVICE& device);
    static void delete_records(PTRARRAY& list);

    // Read by the worker and the main thread; set and cleared by start-up
    // and shut-down.
    static std::atomic<ADD_ONS_MANAGER*> instance;
};
