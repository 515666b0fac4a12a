// Opening programs and web pages: what reaches the process starter.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/disk_manager.h"

#include "host/process.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    std::vector<host::SPAWN_REQUEST> started;
    // What the stand-in spawner answers: a process id, or a negated errno.
    int spawn_answer = -2;

    int record(const host::SPAWN_REQUEST& request)
    {
        started.push_back(request);
        return spawn_answer;
    }
}

TEST(OpenUrl, OnlyWebAddressesPassUnchanged)
{
    struct CASE
    {
        const char* url;
        const char* opened;
    } cases[] = {
        {"www.example.com/help", "http://www.example.com/help"},
        {"http://example.com", "http://example.com"},
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"HTTP://example.com", "http://HTTP://example.com"},
        {"httpx:payload", "http://httpx:payload"},
        {"file:///etc/passwd", "http://file:///etc/passwd"},
        {"--help", "http://--help"},
    };
    const host::SPAWNER previous = host::set_spawner(record);
    for (const CASE& c : cases)
    {
        started.clear();
        open_url_in_default_browser(c.url);
        ASSERT_EQ(started.size(), 1u) << c.url;
        EXPECT_EQ(started[0].program, "xdg-open");
        EXPECT_TRUE(started[0].search_path);
        EXPECT_EQ(started[0].argv, (std::vector<std::string>{"xdg-open", c.opened}));
    }
    started.clear();
    EXPECT_FALSE(open_url_in_default_browser(nullptr));
    EXPECT_FALSE(open_url_in_default_browser(std::string(2041, 'a').c_str()));  // 2048 with "http://"
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(open_url_in_default_browser(std::string(2040, 'a').c_str())) << "no opener was started";
    EXPECT_EQ(started.size(), 1u);
    open_file_with_default_app("/tmp/x");
    EXPECT_EQ(started.size(), 1u);
    host::set_spawner(previous);
}

// The opener is the desktop's: where none is installed the caller hears
// of it (and can tell the player), where one is it hears of the start.
TEST(OpenUrl, SaysWhetherTheDesktopsOpenerStarted)
{
    const std::string folder = hx_testing::make_temp_dir("opener");
    const std::string empty = folder + "/empty", with_opener = folder + "/with_opener";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(with_opener.c_str(), 0755), 0);
    hx_testing::write_file(with_opener + "/xdg-open", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod((with_opener + "/xdg-open").c_str(), 0755), 0);
    {
        hx_testing::SCOPED_ENVIRONMENT path({{"PATH", empty.c_str()}});
        EXPECT_FALSE(open_url_in_default_browser("https://example.com")) << "no opener installed";
    }
    {
        hx_testing::SCOPED_ENVIRONMENT path({{"PATH", with_opener.c_str()}});
        EXPECT_TRUE(open_url_in_default_browser("https://example.com"));
    }
}

namespace
{
    // In the child that run_program ends: the request, as text.
    int print_request(const host::SPAWN_REQUEST& request)
    {
        std::printf("program=%s search=%d session=%d input=%d cwd=%s argv=", request.program.c_str(),
                    request.search_path, request.new_session, request.null_input, request.working_folder.c_str());
        for (const std::string& argument : request.argv)
            std::printf("[%s]", argument.c_str());
        std::printf("\n");
        return 4321;
    }

    int refuse_to_start(const host::SPAWN_REQUEST&)
    {
        return -2;
    }
}

TEST(RunProgram, StartsOnlyAnExecutableFileOfTheFolder)
{
    char resolved[4096];
    const std::string made = hx_testing::make_temp_dir("run_program");
    const std::string folder_path = realpath(made.c_str(), resolved);
    const std::string outside = hx_testing::make_temp_dir("run_program_outside");
    hx_testing::write_file(folder_path + "/client", "#!/bin/sh\n");
    chmod((folder_path + "/client").c_str(), 0755);
    hx_testing::write_file(folder_path + "/readme.txt", "text");
    hx_testing::write_file(outside + "/elsewhere", "#!/bin/sh\n");
    chmod((outside + "/elsewhere").c_str(), 0755);
    ASSERT_EQ(symlink((outside + "/elsewhere").c_str(), (folder_path + "/link_out").c_str()), 0);
    ASSERT_EQ(symlink("client", (folder_path + "/link_in").c_str()), 0);
    ASSERT_EQ(mkdir((folder_path + "/sub").c_str(), 0755), 0);
    DISK_MANAGER::set_base_folder_for_tests(folder_path.c_str());

    const std::string refused = "Error: run_program() - unable to open " + folder_path + "/";
    const std::string long_name(300, 'n');
    struct CASE
    {
        std::string name;
        int status;
        std::string output;
    } cases[] = {
        {"client", 0,
         "program=" + folder_path + "/client search=0 session=1 input=1 cwd=" + folder_path + " argv=[" + folder_path +
             "/client]\n"},
        // Not executable: never handed to the desktop's opener.
        {"readme.txt", 1, refused + "readme.txt\n"},
        {"missing", 1, refused + "missing\n"},
        {"sub", 1, refused + "sub\n"},
        {"link_out", 1, refused + "link_out\n"},
        {"link_in", 1, refused + "link_in\n"},
        {"../run_program/client", 1, refused + "../run_program/client\n"},
        {"..", 1, refused + "..\n"},
        {"", 1, refused + "\n"},
        {long_name, 1, refused + long_name + "\n"},
    };
    for (const CASE& c : cases)
    {
        const auto child = hx_testing::run_in_child([&] {
            dup2(1, 2);
            host::set_spawner(print_request);
            DISK_MANAGER folder;
            folder.goto_path(FOLDER_BASE);
            run_program(folder, c.name.c_str());
        });
        EXPECT_EQ(child.status, c.status) << c.name;
        EXPECT_EQ(child.output, c.output) << c.name;
    }

    // A program that cannot be started is a failure too.
    const auto child = hx_testing::run_in_child([&] {
        dup2(1, 2);
        host::set_spawner(refuse_to_start);
        DISK_MANAGER folder;
        folder.goto_path(FOLDER_BASE);
        run_program(folder, "client");
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.output, refused + "client\n");
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
}

// A name that leads out of the folder to a real executable is refused as
// well: the program beside the folder is never started.
TEST(RunProgram, ANameLeadingOutOfTheFolderStartsNothing)
{
    char resolved[4096];
    const std::string made = hx_testing::make_temp_dir("run_program_folder");
    const std::string folder_path = realpath(made.c_str(), resolved);
    const std::string outside_made = hx_testing::make_temp_dir("run_program_beside");
    const std::string outside = realpath(outside_made.c_str(), resolved);
    hx_testing::write_file(outside + "/elsewhere", "#!/bin/sh\n");
    chmod((outside + "/elsewhere").c_str(), 0755);
    ASSERT_EQ(mkdir((folder_path + "/sub").c_str(), 0755), 0);
    const std::string beside = outside.substr(outside.rfind('/') + 1);
    DISK_MANAGER::set_base_folder_for_tests(folder_path.c_str());

    const std::string names[] = {
        "../" + beside + "/elsewhere",
        "sub/../../" + beside + "/elsewhere",
        outside + "/elsewhere",
        "./../" + beside + "/elsewhere",
    };
    for (const std::string& name : names)
    {
        const auto child = hx_testing::run_in_child([&] {
            dup2(1, 2);
            host::set_spawner(print_request);
            DISK_MANAGER folder;
            folder.goto_path(FOLDER_BASE);
            run_program(folder, name.c_str());
        });
        EXPECT_EQ(child.status, 1) << name;
        EXPECT_EQ(child.output.find("program="), std::string::npos) << name << ": nothing was started";
        EXPECT_NE(child.output.find("Error: run_program() - unable to open "), std::string::npos) << name;
    }
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
}

// The check run_program makes, and a start that returns: what would be
// refused is refused with the reason a log can give, the system's where it
// refused; a start the system refuses says so; nothing ends the process.
TEST(RunProgram, TheCheckAndTheReturningStartSayWhy)
{
    char resolved[4096];
    const std::string made = hx_testing::make_temp_dir("start_program");
    const std::string folder_path = realpath(made.c_str(), resolved);
    hx_testing::write_file(folder_path + "/client", "#!/bin/sh\n");
    chmod((folder_path + "/client").c_str(), 0755);
    hx_testing::write_file(folder_path + "/readme.txt", "text");
    chmod((folder_path + "/readme.txt").c_str(), 0644);
    ASSERT_EQ(symlink("client", (folder_path + "/link_in").c_str()), 0);
    ASSERT_EQ(mkdir((folder_path + "/sub").c_str(), 0755), 0);
    DISK_MANAGER::set_base_folder_for_tests(folder_path.c_str());
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_BASE));

    struct CASE
    {
        const char* name;
        int32_t result;
        const char* why;
    } const cases[] = {
        {"client", 0, ""},
        {"readme.txt", -EACCES, "Permission denied (mode 0644)"},
        {"missing", -ENOENT, "No such file or directory"},
        {"sub", -EINVAL, "it is an empty folder, not a regular file"},
        {"link_in", -ELOOP, "it is a link to client"},
        {"../start_program/client", -EINVAL, "its name is not one plain file name"},
        {"", -EINVAL, "its name is not one plain file name"},
    };
    host::SPAWNER previous = host::set_spawner(record);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(check_program(folder, c.name, why), c.result);
        EXPECT_EQ(why, c.why);
        started.clear();
        spawn_answer = 4321;
        why.clear();
        EXPECT_EQ(start_program(folder, c.name, why), c.result);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(started.size(), c.result == 0 ? 1u : 0u) << "only what passed the check is started";
    }
    // Passed the check, refused by the system.
    spawn_answer = -ENOEXEC;
    std::string why;
    EXPECT_EQ(start_program(folder, "client", why), -ENOEXEC);
    EXPECT_EQ(why, "Exec format error");
    host::set_spawner(previous);
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
}

namespace
{
    // A copy of a dynamically linked program whose loader (the ELF's
    // interpreter) names a file that is not there: its last character
    // changed. "" where the program is no 64-bit little-endian ELF with a
    // loader.
    std::string with_missing_loader(const std::string& program)
    {
        std::string bytes = hx_testing::read_file(program);
        const auto number = [&bytes](size_t at, size_t size) {
            uint64_t value = 0;
            for (size_t i = size; i-- > 0;)
                value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
            return value;
        };
        if (bytes.size() < 64 || bytes.compare(0, 4, "\x7f" "ELF") != 0 || bytes[4] != 2 || bytes[5] != 1)
            return std::string();
        const uint64_t table = number(0x20, 8), entry_size = number(0x36, 2), entries = number(0x38, 2);
        for (uint64_t i = 0; i < entries; ++i)
        {
            const uint64_t at = table + i * entry_size;
            if (at + 0x28 > bytes.size() || number(at, 4) != 3)  // PT_INTERP
                continue;
            const uint64_t name = number(at + 0x08, 8), size = number(at + 0x20, 8);
            if (size < 2 || name + size > bytes.size())
                return std::string();
            bytes[name + size - 2] = '#';  // before its closing zero byte
            return bytes;
        }
        return std::string();
    }
}

// A program that passes the check but that the system will not start says
// why: "No such file or directory" for a program that is there names the
// interpreter its first line asks for (missing, or there but not startable
// itself), as it stands in the file, or else the loader it needs. The
// system's own start, with nothing started.
TEST(RunProgram, AStartTheSystemRefusesSaysWhy)
{
    char resolved[4096];
    const std::string made = hx_testing::make_temp_dir("start_refused");
    const std::string folder_path = realpath(made.c_str(), resolved);
    const std::string marker = folder_path + "/ran";
    const std::string runs = "touch " + marker + "\n";
    hx_testing::write_file(folder_path + "/inner", "#!/no/such/interpreter\n" + runs);
    ASSERT_EQ(chmod((folder_path + "/inner").c_str(), 0755), 0);
    DISK_MANAGER::set_base_folder_for_tests(folder_path.c_str());
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_BASE));

    const std::string no_loader = with_missing_loader("/bin/true");
    struct CASE
    {
        const char* name;
        std::string contents;
        int32_t result;
        const char* why;
    } const cases[] = {
        {"no_interpreter", "#!/no/such/interpreter -x\n" + runs, -ENOENT,
         "the interpreter its first line names, /no/such/interpreter, is missing (No such file or directory)"},
        // Written on another system: the line ends in "\r\n".
        {"crlf", "#!/bin/sh\r\n" + runs, -ENOENT,
         "the interpreter its first line names, /bin/sh\\r, is missing (No such file or directory)"},
        // Looked up from the program's folder, where it is, a script
        // whose own interpreter is missing.
        {"interpreter_not_startable", "#!inner\n" + runs, -ENOENT,
         "the interpreter its first line names, inner, cannot be started (No such file or directory)"},
        {"no_format", "\x7f" "ELF, but nothing a system starts", -ENOEXEC, "Exec format error"},
        {"no_loader", no_loader, -ENOENT, "the loader or interpreter it needs is missing (No such file or directory)"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.contents.empty())
        {
            std::printf("[ note ] %s: /bin/true has no loader to change here, not tried\n", c.name);
            continue;
        }
        hx_testing::write_file(folder_path + "/" + c.name, c.contents);
        ASSERT_EQ(chmod((folder_path + "/" + c.name).c_str(), 0755), 0);
        std::string why;
        EXPECT_EQ(check_program(folder, c.name, why), 0) << why;
        EXPECT_EQ(start_program(folder, c.name, why), c.result);
        EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(hx_testing::path_exists(marker)) << "a refused start ran something";
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
}
