// The identity file that names a kept download: its bytes, and the hostile
// forms the reader must refuse; a download's names cleared.
#include "autopatch/shared/code/download_resume.h"

#include "autopatch/shared/tests/patch_server_fixture.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
    using download_files::IDENTITY;

    std::string from_hex(const std::string& hex)
    {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    std::optional<IDENTITY> decode(const std::string& bytes)
    {
        return download_files::decode_identity(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    IDENTITY client_7()
    {
        IDENTITY identity;
        identity.type = 0;
        identity.version = 7;
        identity.size = 0x00012345;
        identity.path = "app";
        return identity;
    }

    // Big-endian: magic "ARES", format 1, type 0, version 7, size 0x12345,
    // path length 3, "app", then the CRC-32 of the 17 bytes before it.
    const std::string CLIENT_7_HEX = "41524553"
                                     "0001"
                                     "00"
                                     "0007"
                                     "00012345"
                                     "03"
                                     "617070";

    TEST(DownloadIdentity, WritesTheGoldenBytesAndReadsThemBack)
    {
        const std::string bytes = download_files::encode_identity(client_7());
        ASSERT_EQ(bytes.size(), 21u);
        EXPECT_EQ(bytes.substr(0, 17), from_hex(CLIENT_7_HEX));
        const std::optional<IDENTITY> read = decode(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, client_7());
    }

    TEST(DownloadIdentity, RefusesEveryDamagedForm)
    {
        const std::string good = download_files::encode_identity(client_7());
        IDENTITY long_path = client_7();
        long_path.path = std::string(127, 'a');
        IDENTITY too_long = client_7();
        too_long.path = std::string(128, 'a');
        IDENTITY dotted = client_7();
        dotted.path = "../x";
        IDENTITY hidden = client_7();
        hidden.path = ".app";
        IDENTITY bad_type = client_7();
        bad_type.type = 3;

        struct CASE
        {
            const char* name;
            std::string bytes;
            bool readable;
        } const cases[] = {
            {"as written", good, true},
            {"the longest path", download_files::encode_identity(long_path), true},
            {"empty", "", false},
            {"cut by one", good.substr(0, good.size() - 1), false},
            {"one byte more", good + "x", false},
            {"another magic", std::string("B") + good.substr(1), false},
            {"another format", good.substr(0, 5) + "\x02" + good.substr(6), false},
            {"a changed size", good.substr(0, 12) + "\x46" + good.substr(13), false},
            {"a path length past the end", good.substr(0, 13) + "\x7f" + good.substr(14), false},
            {"a path length of 0", good.substr(0, 13) + std::string(1, '\0') + good.substr(14), false},
            {"a path of 128 bytes", download_files::encode_identity(too_long), false},
            {"a path that climbs", download_files::encode_identity(dotted), false},
            {"a hidden name", download_files::encode_identity(hidden), false},
            {"an unknown type", download_files::encode_identity(bad_type), false},
        };
        for (const CASE& c : cases)
            EXPECT_EQ(decode(c.bytes).has_value(), c.readable) << c.name;
        EXPECT_FALSE(download_files::decode_identity(nullptr, 21));
    }
}

namespace
{
    // A folder at a download's own name that cannot be deleted whole (one
    // inside it that cannot be removed: immutable for root, of mode 000
    // for an ordinary user) is set aside as "<name>.leftover" as the
    // download's start clears its names, said in one line with the
    // system's reason, and the name is free for the download. (The start's
    // clean-up of the downloads meets such a folder first; this is the
    // download's own clearing, for what appears there after it.)
    TEST(DownloadFiles, WhatCannotBeDeletedAtADownloadsNameIsSetAsideAndSaid)
    {
        std::string log;
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(autopatch_test::add_log_line, &log);
        DISK_MANAGER downloads;
        ASSERT_TRUE(download_files::enter_downloads(downloads));
        const std::string at = downloads.get_path_string("app.tar.gz");
        const std::string inside = at + "/locked";
        std::filesystem::create_directories(inside);
        hx_testing::write_file(inside + "/f", "locked");
        const bool root = geteuid() == 0;
        const std::string lock = root ? "chattr +i '" + inside + "' 2>/dev/null" : "chmod 0 '" + inside + "'";
        if (std::system(lock.c_str()) != 0)
        {
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
            HX_SKIP_WITHOUT_FIXTURE("the folder inside cannot be made to stay here (chattr +i as root, chmod 0 otherwise)");
        }
        std::string problem;
        const bool cleared = download_files::remove_download(downloads, "app", "app version 8", &problem);
        BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
        const std::string leftover = at + ".leftover";
        std::system((root ? "chattr -i '" + leftover + "/locked'" : "chmod 700 '" + leftover + "/locked'").c_str());
        EXPECT_TRUE(cleared) << problem;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at)));
        EXPECT_EQ(hx_testing::read_file(leftover + "/locked/f"), "locked");
        EXPECT_EQ(hx_testing::count_of(log, "set aside as " + leftover + ", which each start tries again to delete\n"),
                  1)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, at + " is a folder holding 1 item, in the way of the archive of app "
                                             "version 8"),
                  1)
            << log;
        std::filesystem::remove_all(leftover);
    }
}
