// Opening web pages: the address that reaches the browser opener.
#include "tarn_libs/platform/code/platform.h"

#include "host/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Filled by record in place of starting a process. Each case clears it first, so that its own
    // request is the first entry.
    std::vector<host::SPAWN_REQUEST> started;

    int record(const host::SPAWN_REQUEST& request)
    {
        started.push_back(request);
        return -1;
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
    // The spawner outlives this test, so the earlier one is kept and put back at the end.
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
    open_url_in_default_browser(nullptr);
    open_url_in_default_browser(std::string(2041, 'a').c_str());  // 2048 with "http://"
    EXPECT_TRUE(started.empty());
    open_url_in_default_browser(std::string(2040, 'a').c_str());
    EXPECT_EQ(started.size(), 1u);
    // The count stays at 1: this call starts nothing through the spawner.
    open_file_with_default_app("/tmp/x");
    EXPECT_EQ(started.size(), 1u);
    host::set_spawner(previous);
}
