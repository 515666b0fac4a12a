// The network manager against the loopback patch server, an independent
// implementation of the protocol: the server opens a key agreement, the
// manager built as the launcher builds it answers, and an encrypted request
// and its encrypted answer cross. Skipped when python3 is missing.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"
#include "testing/patch_server_process.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
    using namespace net_test;


    TEST(NetworkInterop, KeyAgreementAndEncryptedTrafficWithThePatchServer)
    {
        HX_REQUIRE_TOOLS("python3");
        // An empty content folder: the list it answers with is empty, which
        // is all this test needs.
        const std::string content = hx_testing::make_temp_dir("content");
        const std::string script = hx_testing::temp_home() + "/script.json";
        hx_testing::write_file(script, R"({"handshake": {"encrypt": [1100]}})");

        // Its standard error holds only its warning about the empty folder.
        PATCH_SERVER_PROCESS server(hx_testing::source_root() + "/tools/patch_server/patch_server.py", content, script, "",
                                    "", 0, hx_testing::python());
        ASSERT_NE(server.port, 0) << "the server did not start";

        RECORDER recorder;
        NETWORK_MANAGER manager(1, 1);  // as the launcher builds it
        recorder.attach(manager);
        NETWORK_CONNECTION connection = manager.connect(LOOPBACK, server.port, RECORDER::message, &recorder);
        ASSERT_TRUE(connection);
        const PUMP pump = pump_of({&manager});
        ASSERT_TRUE(wait_for([&] { return connection->key_agreed != 0; }, pump, 60000)) << "no 30100 answered";
        EXPECT_EQ(connection->peer_version, 1u);

        // The server can only answer a request it could decrypt.
        NETWORK_MESSAGE request;
        request << uint16_t(1000);
        request << uint16_t(1620);
        request.encrypted = 1;
        ASSERT_TRUE(manager.send(connection, request, nullptr, nullptr, 0));
        ASSERT_TRUE(wait_for([&] { return !recorder.messages.empty(); }, pump, 60000));
        EXPECT_EQ(recorder.messages[0].id, 1100);
        EXPECT_EQ(recorder.messages[0].encrypted, 1);
        EXPECT_EQ(read_u16(recorder.messages[0].body, 2), 1620) << "the data version";
        EXPECT_EQ(manager.get_number_of_connections(), 1);
        EXPECT_EQ(recorder.count("disconnect 0"), 0u);
    }
}
