// Mistakes in a hand-edited launcher.cfg, met by the launcher program: a
// number that is not one is named in the log, and a port the launcher
// cannot read is written back as the player wrote it; a folder name that
// is not plain ends the launcher before anything is claimed or fetched, a
// line longer than its field is one entry and said to be cut, a folder in
// place of the file is said to be one, and a file saved with a UTF-8 mark
// keeps its first key. And where
// the settings live: a file the player cannot read is kept as it stands,
// a "data" folder that is not the launcher's own gets nothing, what
// stands at the settings folder's name or the file's is said and cleared,
// and the file written back keeps its mode.
#include "launcher/tests/e2e/e2e_fixture.h"

#include "testing/ordinary_user.h"
#include "testing/said_once.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace launcher_e2e;

namespace
{
    // "Ok" on the 500 x 250 error page, as the default skin lays it out.
    constexpr const char* OK_AT = "250 218";

    class LauncherSettings : public LAUNCHER_E2E
    {
    protected:
        std::string settings_value(const std::string& key) const
        {
            for (const auto& [id, value] : settings_entries(read_or_empty(config_path())))
                if (id == key)
                    return value;
            return "(missing)";
        }

        // The log the run named on stderr (its folder leaves out a
        // CLUSTER_ID that was not read).
        static std::string named_log(const RUN_RESULT& run)
        {
            const std::string said = "launcher: log file ";
            const size_t named = run.err.find(said);
            if (named == std::string::npos)
                return std::string();
            const size_t start = named + said.size();
            return read_or_empty(run.err.substr(start, run.err.find('\n', start) - start));
        }

        // What a folder holds: each entry's path below it, "/" after a
        // folder and " (link)" after a link (never followed), sorted.
        static std::vector<std::string> list_tree(const std::string& root)
        {
            std::vector<std::string> found;
            for (const auto& entry : fs::recursive_directory_iterator(root))
                found.push_back(entry.path().string().substr(root.size() + 1) +
                                (entry.is_symlink() ? " (link)" : entry.is_directory() ? "/" : ""));
            std::sort(found.begin(), found.end());
            return found;
        }

        // Every line in order, each found after the one before.
        static void expect_in_order(const std::string& text, const std::vector<std::string>& lines)
        {
            size_t at = 0;
            for (const std::string& line : lines)
            {
                const size_t found = text.find(line, at);
                EXPECT_NE(found, std::string::npos) << "\"" << line << "\" not found in order in:\n" << text;
                if (found != std::string::npos)
                    at = found + line.size();
            }
        }
    };
}

// PORT_NUMBER and AUTO_LAUNCH are read as the numbers they begin with, and
// written back as those numbers when the launcher ends: the text the
// operator wrote is named in the log first, with what the launcher makes
// of it. Text that gives no number is written back as it was written
// (before, as 0). Each run ends on the connection error page, whose "Ok"
// is clicked.
TEST_F(LauncherSettings, ANumberThatIsNotOneIsNamedAndTextThatGivesNoneIsKept)
{
    const uint16_t closed = closed_port();
    ASSERT_NE(closed, 0);
    const std::string closed_text = std::to_string(closed);
    struct CASE
    {
        const char* name;
        std::string port_text, auto_launch_text;
        std::vector<std::string> logged;  // in this order
        std::string port_written, auto_launch_written;
    } const cases[] = {
        {"words",
         "seven thousand",
         "7",
         {"PORT_NUMBER \"seven thousand\" in launcher.cfg is not a number; it counts as missing\n",
          "port_number = 0\n", "AUTO_LAUNCH 7 in launcher.cfg is neither 0 nor 1; it acts as 1\n",
          " Cause: the patch run failed: no connection is attempted: "},
         "seven thousand",
         "7"},
        // Letters typed for zeros: the digits before them are the port.
        {"letters after digits",
         closed_text + "OO",
         "yes",
         {"PORT_NUMBER \"" + closed_text + "OO\" in launcher.cfg is not a number; " + closed_text +
              ", from its start, is used\n",
          "AUTO_LAUNCH \"yes\" in launcher.cfg is not a number; it counts as missing\n",
          "connecting to 127.0.0.1 port " + closed_text + ", attempt 1 of 10\n"},
         closed_text,
         "yes"},
        // Its low byte is the flag.
        {"a hexadecimal port and a flag of 256",
         "0x1B58",
         "256",
         {"PORT_NUMBER \"0x1B58\" in launcher.cfg is not a number; 0, from its start, is used\n",
          "AUTO_LAUNCH 256 in launcher.cfg is neither 0 nor 1; it acts as 0\n",
          " Cause: the patch run failed: no connection is attempted: "},
         "0",
         "0"},
        // Read 64-bit they would be the largest and the smallest number,
        // which the log named instead of the text.
        {"numbers past 64 bits",
         "99999999999999999999999",
         "-99999999999999999999999",
         {"PORT_NUMBER \"99999999999999999999999\" in launcher.cfg is a number past 64 bits; it counts as missing\n",
          "port_number = 0\n",
          "AUTO_LAUNCH \"-99999999999999999999999\" in launcher.cfg is a number past 64 bits; it counts as missing\n",
          " Cause: the patch run failed: no connection is attempted: "},
         "99999999999999999999999",
         "-99999999999999999999999"},
    };
    const std::string program = install(UNDER_SCRIPT);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        hx_testing::write_file(config_path(), "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + c.port_text +
                                                  "\nCLUSTER_ID\n\t" + CLUSTER + "\nAUTO_LAUNCH\n\t" +
                                                  c.auto_launch_text + "\n");
        const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                       "\nclick 0 " + OK_AT + "\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        expect_in_order(run_log(), c.logged);
        EXPECT_EQ(settings_value("PORT_NUMBER"), c.port_written);
        EXPECT_EQ(settings_value("AUTO_LAUNCH"), c.auto_launch_written);
    }
}

// The per-user folders are named after APPLICATION_NAME and CLUSTER_ID. A
// name that is not one plain folder name ends the launcher at once, as the
// starter ends on its own: said in a box (on stderr without a display), on
// stderr and in the log, with status 1. Nothing is fetched, no lock or
// download is left beside the program, and launcher.cfg stays as written.
// A name longer than a plain name's 255 bytes, its field, is refused
// whole, as autopatch_run refuses it; before, the launcher installed under
// its first 255 bytes.
TEST_F(LauncherSettings, AFolderNameThatIsNotPlainEndsTheLauncherBeforeAnythingIsFetched)
{
    serve();
    struct CASE
    {
        const char* key;
        std::string value;
    } const cases[] = {{"CLUSTER_ID", "../../evil"},
                       {"CLUSTER_ID", "a/b"},
                       {"CLUSTER_ID", ".."},
                       {"APPLICATION_NAME", ".."},
                       {"CLUSTER_ID", std::string(256, 'c')},
                       {"CLUSTER_ID", std::string(1 << 20, 'c')},
                       {"APPLICATION_NAME", std::string(256, 'q')}};
    const std::string program = install(UNDER_SCRIPT);
    const std::string beside = work + "/install";
    for (const CASE& c : cases)
    {
        const std::string problem =
            c.value.size() > 255
                ? std::string(c.key) + " in launcher.cfg is longer than 255 bytes; it is not a plain file name"
                : std::string(c.key) + " \"" + c.value + "\" in launcher.cfg is not a plain file name";
        SCOPED_TRACE(problem + " (" + std::to_string(c.value.size()) + " bytes)");
        const std::string settings = "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) +
                                     "\nCLUSTER_ID\n\t" + (c.key == std::string("CLUSTER_ID") ? c.value : CLUSTER) +
                                     "\nAPPLICATION_NAME\n\t" +
                                     (c.key == std::string("APPLICATION_NAME") ? c.value : "Quendale") +
                                     "\nAUTO_LAUNCH\n\t1\n";
        hx_testing::write_file(config_path(), settings);
        // Without the refusal the worker would fetch and fail to unpack.
        const RUN_RESULT run = run_script(program, "until worker finished\nquit\n");
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(contains(run.err, "Quendale Launcher: " + problem + "\n")) << run.err;
        EXPECT_EQ(hx_testing::count_of(run.err, problem), 1) << run.err;
        const size_t named = run.err.find("launcher: log file ");
        ASSERT_NE(named, std::string::npos) << run.err;
        const size_t start = named + std::string("launcher: log file ").size();
        const std::string log_path = run.err.substr(start, run.err.find('\n', start) - start);
        EXPECT_TRUE(contains(read_or_empty(log_path), " ending: " + problem + "\n")) << log_path;
        EXPECT_EQ(log_path.find(".."), std::string::npos) << log_path;
        EXPECT_EQ(log_path.find("cccc"), std::string::npos) << log_path;
        EXPECT_EQ(log_path.find("qqqq"), std::string::npos) << log_path;

        EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
        EXPECT_FALSE(fs::exists(beside + "/installation.lock"));
        EXPECT_FALSE(fs::exists(beside + "/temp"));
        EXPECT_FALSE(fs::exists(std::string(std::getenv("XDG_DATA_HOME")) + "/Halvercroft"));
        EXPECT_TRUE(read_or_empty(config_path()) == settings) << "launcher.cfg was rewritten";
        EXPECT_FALSE(fs::exists(marker));

        // The same name as autopatch_run's cluster (an argument of at most
        // 128 KiB): refused there as well.
        if (c.key == std::string("CLUSTER_ID") && c.value.size() < 100000)
        {
            const RUN_RESULT engine = run_once({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port",
                                                std::to_string(port), "--cluster", c.value, "--timeout-s", "20"});
            EXPECT_EQ(engine.status, 2) << describe(engine);
        }
    }
}

// A line longer than its field is one entry whatever its length: a 1 MB
// value of a key the launcher does not know is kept as its first 255
// bytes, a 1 MB key as its first 79, the rest of each line skipped, and
// the log names each key and says it was cut. A 1 MB HOST_NAME is refused
// whole (a host name cut to its field is another host's) and said so by
// its reader alone. The write-back holds the keys read (and the two it
// always writes), each once, with the values as kept: the file's form
// holds no longer line. Before, the rest of each line was read as
// thousands of entries of their own, which every write-back kept.
TEST_F(LauncherSettings, ALineLongerThanItsFieldIsOneEntryAndSaidToBeCut)
{
    const std::string program = install(UNDER_SCRIPT);
    hx_testing::write_file(config_path(), "HOST_NAME\n\t" + std::string(1 << 20, 'h') +
                                              "\nPORT_NUMBER\n\t0\nCLUSTER_ID\n\t" + CLUSTER +
                                              "\nAUTO_LAUNCH\n\t0\n" + std::string(1 << 20, 'K') +
                                              "\n\tkept\nOPERATOR_NOTE\n\t" + std::string(1 << 20, 'u') + "\n");
    const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                   "\nclick 0 " + OK_AT + "\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    const std::string log = run_log();
    expect_in_order(log,
                    {"HOST_NAME in launcher.cfg is longer than 255 bytes; it counts as missing\n", "host_name = \n",
                     "an id in launcher.cfg is longer than 79 bytes; it is read, and written back, as its start: " +
                         std::string(79, 'K') + "\n",
                     "OPERATOR_NOTE in launcher.cfg is longer than 255 bytes; it is read, and written back, as its "
                     "first 255 bytes\n",
                     " Cause: the patch run failed: no connection is attempted: "});
    EXPECT_EQ(hx_testing::count_of(log, "HOST_NAME in launcher.cfg"), 1) << log;

    const std::string written = read_or_empty(config_path());
    EXPECT_LT(written.size(), 2048u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings_entries(written))
        keys.push_back(key);
    ASSERT_LT(keys.size(), 20u) << "keys written back";
    EXPECT_EQ(keys, (std::vector<std::string>{"APPLICATION_ABBREVIATED_NAME", "AUTO_LAUNCH", "CLUSTER_ID", "HOST_NAME",
                                              std::string(79, 'K'), "OPERATOR_NOTE", "PORT_NUMBER",
                                              "THREAD_STACK_SIZE"}));
    EXPECT_EQ(settings_value("HOST_NAME"), "");
    EXPECT_EQ(settings_value("OPERATOR_NOTE"), std::string(255, 'u'));
    EXPECT_EQ(settings_value(std::string(79, 'K')), "kept");
    EXPECT_EQ(settings_value("CLUSTER_ID"), CLUSTER);
}

// Each key the launcher reads into a field of its own, at the edges of the
// field: a name that fits exactly is used; one a byte too long, or far too
// long, is refused whole with a line naming the key, the file and the
// length (before, HOST_NAME was used as its first 255 bytes); a number at
// its largest is kept, and one past its bounds, past 64 bits, not a number
// or longer than its field is named with its text (before, a
// THREAD_STACK_SIZE outside its bounds became 4096 without a word). No
// server is named, or its port is 0: each run ends on the connection error
// page, whose "Ok" is clicked; the write-back then holds what was used, or
// the text that gave no number, as it was written.
TEST_F(LauncherSettings, EachKeyAtTheEdgesOfItsFieldIsUsedWholeOrNamed)
{
    const std::string h255(255, 'h'), c255(255, 'c'), q255(255, 'q');
    struct CASE
    {
        const char* why;
        std::string lines;                 // besides AUTO_LAUNCH, and CLUSTER_ID unless given
        std::vector<std::string> logged;   // in this order
        std::string key, written;          // the key's value written back
        std::string application = "Quendale", cluster = CLUSTER;  // the log's folders
    } const cases[] = {
        {"a host name that fits exactly",
         "HOST_NAME\n\t" + h255 + "\nPORT_NUMBER\n\t0\n",
         {"host_name = " + h255 + "\n", " Cause: the patch run failed: no connection is attempted: "},
         "HOST_NAME",
         h255},
        {"a host name one byte too long",
         "HOST_NAME\n\t" + h255 + "h\nPORT_NUMBER\n\t0\n",
         {"HOST_NAME in launcher.cfg is longer than 255 bytes; it counts as missing\n", "host_name = \n",
          " Cause: the patch run failed: no connection is attempted: "},
         "HOST_NAME",
         ""},
        {"a host name far too long",
         "HOST_NAME\n\t" + std::string(1 << 20, 'h') + "\nPORT_NUMBER\n\t0\n",
         {"HOST_NAME in launcher.cfg is longer than 255 bytes; it counts as missing\n", "host_name = \n"},
         "HOST_NAME",
         ""},
        {"a cluster that fits exactly",
         "CLUSTER_ID\n\t" + c255 + "\n",
         {"CLUSTER_ID " + c255 + "\n", "add-ons folder ", "/Quendale/" + c255 + "/add_ons\n"},
         "CLUSTER_ID",
         c255,
         "Quendale",
         c255},
        {"an application name that fits exactly",
         "APPLICATION_NAME\n\t" + q255 + "\n",
         {"APPLICATION_NAME " + q255 + ", CLUSTER_ID", "add-ons folder ", "/" + q255 + "/" + CLUSTER + "/add_ons\n"},
         "APPLICATION_NAME",
         q255,
         q255},
        {"a stack size at its largest",
         "THREAD_STACK_SIZE\n\t16384\n",
         {"THREAD_STACK_SIZE 16384, "},
         "THREAD_STACK_SIZE",
         "16384"},
        {"a stack size one past its largest",
         "THREAD_STACK_SIZE\n\t16385\n",
         {"THREAD_STACK_SIZE 16385 in launcher.cfg is outside 1024..16384; 4096 is used\n", "THREAD_STACK_SIZE 4096, "},
         "THREAD_STACK_SIZE",
         "4096"},
        {"a stack size past 64 bits",
         "THREAD_STACK_SIZE\n\t99999999999999999999\n",
         {"THREAD_STACK_SIZE \"99999999999999999999\" in launcher.cfg is a number past 64 bits; it counts as "
          "missing\n",
          "THREAD_STACK_SIZE 4096, "},
         "THREAD_STACK_SIZE",
         "99999999999999999999"},
        {"a stack size that is not a number",
         "THREAD_STACK_SIZE\n\tlarge\n",
         {"THREAD_STACK_SIZE \"large\" in launcher.cfg is not a number; it counts as missing\n",
          "THREAD_STACK_SIZE 4096, "},
         "THREAD_STACK_SIZE",
         "large"},
        {"a stack size longer than its field",
         "THREAD_STACK_SIZE\n\t2048" + std::string(1 << 20, '0') + "\n",
         {"THREAD_STACK_SIZE in launcher.cfg is longer than 255 bytes; it counts as missing\n",
          "THREAD_STACK_SIZE 4096, "},
         "THREAD_STACK_SIZE",
         "4096"},
        {"a port at its largest",
         "PORT_NUMBER\n\t65535\n",
         {"port_number = 65535\n", " Cause: the patch run failed: no connection is attempted: "},
         "PORT_NUMBER",
         "65535"},
        {"a port one past its largest",
         "PORT_NUMBER\n\t65536\n",
         {"PORT_NUMBER 65536 is not a port; its low 16 bits give 0\n", "port_number = 0\n"},
         "PORT_NUMBER",
         "0"},
    };
    const std::string program = install(UNDER_SCRIPT);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        const bool cluster_given = c.lines.find("CLUSTER_ID") != std::string::npos;
        const std::string cluster_line = cluster_given ? "" : "CLUSTER_ID\n\t" + std::string(CLUSTER) + "\n";
        hx_testing::write_file(config_path(), c.lines + "AUTO_LAUNCH\n\t0\n" + cluster_line);
        const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                       "\nclick 0 " + OK_AT + "\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        const std::string log = read_or_empty(std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/" +
                                              c.application + "/" + c.cluster + "/launcher.log");
        expect_in_order(log, c.logged);
        // The key's reader said what it made of it: no second line says
        // it was kept cut.
        EXPECT_FALSE(contains(log, c.key + " in launcher.cfg is longer than 255 bytes; it is read")) << log;
        EXPECT_EQ(settings_value(c.key), c.written);
    }
}

// A folder in place of launcher.cfg reads as a missing file, and it cannot
// be replaced by the write-back: both said in the log, with its path, and
// the folder stays as it is. Before, the log said neither.
TEST_F(LauncherSettings, AFolderInPlaceOfTheSettingsFileIsSaidInTheLog)
{
    const std::string program = install(UNDER_SCRIPT);
    fs::remove(config_path());
    fs::create_directories(config_path() + "/kept");
    const std::string folder = fs::canonical(config_path()).string();
    // No server named: the connection error page at once.
    const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                   "\nclick 0 " + OK_AT + "\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    const size_t named = run.err.find("launcher: log file ");
    ASSERT_NE(named, std::string::npos) << run.err;
    const size_t start = named + std::string("launcher: log file ").size();
    const std::string log = read_or_empty(run.err.substr(start, run.err.find('\n', start) - start));
    expect_in_order(log, {" launcher.cfg is read as an empty file, every setting taking its default: " + folder +
                              " is a folder holding 1 item, not a regular file\n",
                          " Cause: the patch run failed: no connection is attempted: ",
                          " launcher.cfg could not be written back: " + folder + " is a folder holding 1 item, not a regular file\n"});
    EXPECT_TRUE(fs::is_directory(config_path() + "/kept"));
    EXPECT_FALSE(fs::exists(config_path() + ".tmp"));
}

// Settings that name no server stop the run at once with the connection
// error, whose cause names the file, what it holds and why that is no
// server, once: the page, the console and the log say the same. Before,
// the page said only to check the internet connection; then the cause
// said the missing server twice ("no server host and port 0; launcher.cfg
// names no server: ...") and what the file held in the reader's terms (a
// port in words "gives PORT_NUMBER 0", a host name too long "gives no
// HOST_NAME"), the log alone saying why.
TEST_F(LauncherSettings, SettingsThatNameNoServerAreTheErrorPagesCause)
{
    const struct
    {
        const char* why;
        std::string lines;  // launcher.cfg; "-": none there
        const char* held;   // what the cause says of the file, after its path
    } cases[] = {
        {"no file", "-", "it is missing"},
        {"no key", "# the server comes later\n", "it holds neither HOST_NAME nor PORT_NUMBER"},
        {"keys the launcher does not read", "HOST\n\t127.0.0.1\nPORT\n\t4000\n",
         "it holds neither HOST_NAME nor PORT_NUMBER"},
        {"a host and port 0", "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t0\n", "it holds PORT_NUMBER 0, which is no port"},
        {"a port and no host", "PORT_NUMBER\n\t4000\n", "it holds no HOST_NAME"},
        {"a port typed on the key's line", "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER = 4000\n",
         "it holds the line \"PORT_NUMBER = 4000\", which is no key"},
        {"a port in words", "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\tseven\n",
         "it holds PORT_NUMBER \"seven\", which is no port number"},
        {"a port whose low 16 bits are 0", "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t65536\n",
         "it holds PORT_NUMBER 65536, whose low 16 bits give port 0"},
        {"a host name too long", "HOST_NAME\n\t" + std::string(300, 'h') + "\nPORT_NUMBER\n\t4000\n",
         "it holds a HOST_NAME of more than 255 bytes, longer than a host name can be"},
        {"an empty host and a port in hexadecimal", "HOST_NAME\n\t\nPORT_NUMBER\n\t0x1B58\n",
         "it holds an empty HOST_NAME and PORT_NUMBER \"0x1B58\", which is no port number"},
    };
    const std::string program = install(UNDER_SCRIPT);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        fs::remove(config_path());
        if (c.lines != "-")
            hx_testing::write_file(config_path(), c.lines + "CLUSTER_ID\n\t" + CLUSTER + "\n");
        const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                       "\nclick 0 " + OK_AT + "\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        const std::string words = "the patch run failed: no connection is attempted: " +
                                  fs::weakly_canonical(config_path()).string() + " names no server: " + c.held;
        EXPECT_TRUE(contains(run.out, ", text: Cause: " + words + ".\n")) << run.out;
        EXPECT_TRUE(contains(run.err, "launcher: Cause: " + words + ".\n")) << run.err;
        EXPECT_EQ(hx_testing::count_of(run.err, "names no server"), 1) << run.err;
        const std::string log = named_log(run);
        EXPECT_EQ(hx_testing::count_of(log, " Cause: " + words + ".\n"), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, "names no server"), 1) << log;
        EXPECT_EQ(hx_testing::lines_holding(log, hx_testing::cause_words(words)), 1) << log;
        EXPECT_EQ(hx_testing::lines_holding(run.err, hx_testing::cause_words(words)), 1) << run.err;
    }
}

// A port as a player may type it, which the launcher cannot read: on its
// key's line (before the next key, which the launcher reads), its key in
// another case, or in words. The write-back keeps the player's text as it
// stands, adds no PORT_NUMBER beside it, and the next start writes the
// same bytes; the cause says what the file holds, the same at both
// starts. Before, the write-back added or put "PORT_NUMBER 0" there (the
// "=" line took THREAD_STACK_SIZE for its value, and "seven" was lost), the
// first start said "it holds no PORT_NUMBER" of the first two, and the
// second blamed the launcher's own "PORT_NUMBER 0".
TEST_F(LauncherSettings, APortTheLauncherCannotReadIsWrittenBackAsThePlayerWroteIt)
{
    const std::string host = "HOST_NAME\n\t127.0.0.1\n", cluster = "CLUSTER_ID\n\t" + std::string(CLUSTER) + "\n";
    // Each key the launcher writes back besides them, in their order.
    const std::string abbreviated = "APPLICATION_ABBREVIATED_NAME\n\t\n", auto_launch = "AUTO_LAUNCH\n\t0\n",
                      stack = "THREAD_STACK_SIZE\n\t4096\n";
    struct CASE
    {
        const char* why;
        std::string lines;    // launcher.cfg
        std::string written;  // after the first start and the second
        std::string held;     // what the cause says of it
    } const cases[] = {
        {"on its key's line", host + "PORT_NUMBER = 46643\n" + stack + cluster,
         abbreviated + auto_launch + cluster + host + "PORT_NUMBER = 46643\n" + stack,
         "the line \"PORT_NUMBER = 46643\", which is no key"},
        {"in another case", host + "port_number\n\t46643\n" + cluster,
         abbreviated + auto_launch + cluster + host + stack + "port_number\n\t46643\n",
         "the key \"port_number\", which is PORT_NUMBER in another case"},
        {"in words", host + "PORT_NUMBER\n\tseven\n" + cluster,
         abbreviated + auto_launch + cluster + host + "PORT_NUMBER\n\tseven\n" + stack,
         "PORT_NUMBER \"seven\", which is no port number"},
    };
    const std::string program = install(UNDER_SCRIPT);
    for (const CASE& c : cases)
    {
        hx_testing::write_file(config_path(), c.lines);
        for (const char* start : {"the first start", "the second start"})
        {
            SCOPED_TRACE(std::string(c.why) + ", " + start);
            const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                           "\nclick 0 " + OK_AT + "\n");
            ASSERT_EQ(run.status, 0) << describe(run);
            const std::string cause = "launcher: Cause: the patch run failed: no connection is attempted: " +
                                      fs::weakly_canonical(config_path()).string() + " names no server: it holds " +
                                      c.held + ".\n";
            EXPECT_TRUE(contains(run.err, cause)) << run.err;
            EXPECT_EQ(hx_testing::count_of(run.err, "names no server"), 1) << run.err;
            EXPECT_EQ(read_or_empty(config_path()), c.written);
        }
    }
}

// AUTO_LAUNCH in words is the player's until the download page's box
// changes it: a start that leaves the box as it found it (not ticked, as
// for any value that is no number) writes the words back, one that ticks
// it writes 1. Before, the words became 0 at every start.
TEST_F(LauncherSettings, AutoLaunchInWordsIsKeptUntilTheBoxChangesIt)
{
    serve("", R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "for_ms": 60000,
                  "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    // The box's text, "Cancel", and "Yes" of "Cancel Download?", as the
    // default skin lays them out.
    const std::string check = "150 476", cancel = "399 66", yes = "533 304";
    for (const bool tick : {false, true})
    {
        SCOPED_TRACE(tick ? "the box ticked" : "the box left as it was");
        hx_testing::write_file(config_path(), "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) +
                                                  "\nCLUSTER_ID\n\t" + CLUSTER + "\nAUTO_LAUNCH\n\tyes\n");
        std::string script = "until button 1 at " + cancel + "\nuntil label Launch the game when the download is " +
                             "complete at " + check + "\nuntil checked 0\n";
        if (tick)
            script += "click 0 " + check + "\nuntil checked 1\n";
        script += "click 0 " + cancel + "\nuntil label Yes at " + yes + "\nclick 0 " + yes + "\n";
        const RUN_RESULT run = run_script(program, script);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(settings_value("AUTO_LAUNCH"), tick ? "1" : "yes");
    }
}

// An editor that saves launcher.cfg as UTF-8 may put a byte-order mark
// before its first key, here HOST_NAME. The launcher reads the key, installs
// from the server it names, and writes the file back as 8-bit text: every
// key once, sorted, none of them with the mark.
TEST_F(LauncherSettings, AFileSavedWithAUtf8MarkKeepsItsFirstKey)
{
    serve();
    const std::string program = install(UNDER_SCRIPT);
    hx_testing::write_file(config_path(), "\xEF\xBB\xBFHOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t" + std::to_string(port) +
                                              "\nCLUSTER_ID\n\t" + CLUSTER + "\nAUTO_LAUNCH\n\t0\n");
    const RUN_RESULT run = run_script(program, "until worker finished\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_in_order(run_log(), {"host_name = 127.0.0.1\n", "connecting to 127.0.0.1 port " + std::to_string(port),
                                "installed app version 7 in " + add_ons() + "/client/app_7"});
    EXPECT_TRUE(fs::exists(add_ons() + "/client/app_7/autopatch.cfg"));

    const std::string written = read_or_empty(config_path());
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings_entries(written))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"APPLICATION_ABBREVIATED_NAME", "AUTO_LAUNCH", "CLUSTER_ID", "HOST_NAME",
                                              "PORT_NUMBER", "THREAD_STACK_SIZE"}))
        << written;
    EXPECT_EQ(settings_value("HOST_NAME"), "127.0.0.1");
    EXPECT_FALSE(contains(written, "\xEF\xBB\xBF")) << written;
}

// A launcher.cfg the player may not read (mode 000; the launcher runs as an
// ordinary user, as root reads it whatever its mode) names no installation
// and no server: the launcher says so on its error page, beside the code's
// text, and in its log, the one of no installation; it claims, makes and
// connects to nothing, and the write-back as it ends leaves the file as it
// stands, its bytes and its mode. Before, the file read as empty: the
// launcher worked a second installation of no cluster beside the game's
// (its add-ons, downloads and lock) and said "Unable to connect"; and
// earlier still the write-back replaced the file with the defaults.
TEST_F(LauncherSettings, ASettingsFileThatCannotBeReadIsSaidAndNothingIsMadeForIt)
{
    if (geteuid() == 0)
        HX_REQUIRE_TOOLS("setpriv");
    serve();
    const std::string program = install(UNDER_SCRIPT);
    const std::string kept = read_or_empty(config_path());
    ASSERT_EQ(chmod(config_path().c_str(), 0), 0);
    ASSERT_TRUE(hx_testing::hand_to_ordinary_user(fs::path(home->home()).parent_path().string()));
    const std::string script = work + "/unreadable_script.txt";
    hx_testing::write_file(script, "until error 0\nafter 300\nuntil label Ok at " + std::string(OK_AT) + "\nclick 0 " +
                                       OK_AT + "\n");
    std::vector<std::string> argv = hx_testing::ordinary_user_command();
    argv.insert(argv.end(), {program, "--script", script});
    const RUN_RESULT run = run_once(argv);
    ASSERT_EQ(run.status, 0) << describe(run);

    const std::string file = fs::canonical(config_path()).string();
    const std::string why = file + ": Permission denied";
    EXPECT_TRUE(contains(run.out, "script: error page cause at ")) << run.out;
    EXPECT_TRUE(contains(run.out, ", text: Cause: the settings cannot be read: " + why + ".\n")) << run.out;
    // Said once on stderr, as the page's cause.
    EXPECT_TRUE(contains(run.err, "launcher: Cause: the settings cannot be read: " + why + ".\n")) << run.err;
    EXPECT_EQ(hx_testing::count_of(run.err, "the settings cannot be read"), 1) << run.err;
    const std::string log = named_log(run);
    EXPECT_EQ(log_file_said(run.err), std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/launcher.log");
    expect_in_order(log, {" the settings are kept as they stand, and without them the launcher knows no installation: "
                          "it makes nothing, connects to nothing and shows the error page, whose cause says why they "
                          "cannot be read\n",
                          " error page, error code 0: Unable to install due to an unknown error.\n",
                          " Cause: the settings cannot be read: " + why + ".\n",
                          " launcher.cfg is not written back: " + file +
                              " could not be read (Permission denied), and is kept as it stands\n"});
    EXPECT_EQ(hx_testing::count_of(log, "read as an empty file"), 0) << log;
    // The cause in the page's line alone: a line of its own said it first.
    EXPECT_EQ(hx_testing::lines_holding(log, "the settings cannot be read: " + why), 1) << log;
    EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\""))
        << "the server was reached: " << read_or_empty(work + "/server_events.jsonl");
    // No installation of any name: no add-ons, downloads or lock.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const std::string installations = std::string(data_home && *data_home ? data_home : home->home() + "/.local/share") +
                                      "/Halvercroft";
    EXPECT_FALSE(fs::exists(fs::symlink_status(installations))) << "something was made in " << installations;
    struct stat status{};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0u);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(read_or_empty(file), kept);
    EXPECT_FALSE(fs::exists(config_path() + ".tmp"));

    // What the README tells the player: the file given back its read
    // permission, the next start reads it, installs into the game's
    // installation and starts the client.
    const std::string launch_script = work + "/readable_again_script.txt";
    hx_testing::write_file(launch_script, "until button 4 at 399 66\nclick 0 399 66\n");
    argv = hx_testing::ordinary_user_command();
    argv.insert(argv.end(), {program, "--script", launch_script});
    const RUN_RESULT again = run_once(argv);
    ASSERT_EQ(again.status, 0) << describe(again);
    expect_client_started();
    EXPECT_FALSE(contains(again.err, "the settings cannot be read")) << again.err;
    EXPECT_TRUE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\""));
}

// The launcher's data folder is the first "data" at or above its own
// folder. With the installation's own gone, the one found is someone
// else's: the launcher ends, as it finds no splash picture there, and
// leaves that folder as it was. Before, it made a "config" folder in it
// (in the folder a link at "data" names too), ready for its settings.
TEST_F(LauncherSettings, ADataFolderThatIsNotTheLaunchersOwnGetsNothing)
{
    const std::string program = install();
    const std::string data = work + "/install/data";
    const std::string theirs = work + "/theirs";
    struct CASE
    {
        const char* why;
        std::string folder;  // the "data" found, someone's
        std::function<void()> plant;
    } const cases[] = {
        {"a data folder above the installation", work + "/data", [&] { fs::create_directories(work + "/data"); }},
        {"a link at data to someone's folder", theirs,
         [&] {
             fs::create_directories(theirs);
             fs::create_symlink(theirs, data);
         }},
    };
    fs::remove_all(data);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(work + "/data");
        fs::remove_all(theirs);
        fs::remove(data);
        c.plant();
        hx_testing::write_file(c.folder + "/notes.txt", "someone's notes");
        const std::vector<std::string> before = list_tree(c.folder);

        const RUN_RESULT run = run_once({program});
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(contains(run.err, "Couldn't load splash screen image from " + c.folder + "\n")) << run.err;
        EXPECT_EQ(list_tree(c.folder), before);
        EXPECT_EQ(read_or_empty(c.folder + "/notes.txt"), "someone's notes");
    }
}

// What stands where the settings go is the launcher's to clear as it
// writes them back, each said once in the log: a file at the settings
// folder's name (settings copied to it by hand) is read as no folder and
// moved aside, never deleted; a link there, or at launcher.cfg, is read
// through and then replaced, and what it names is left as it is. Before, a
// file at "config" had the settings read from and written beside it
// (data/launcher.cfg) without a word, a link at "config" had them written
// into the folder it named, and a link at launcher.cfg was replaced
// without a word.
TEST_F(LauncherSettings, WhatStandsWhereTheSettingsGoIsNamedAndCleared)
{
    const std::string program = install(UNDER_SCRIPT);
    const std::string data = fs::canonical(work + "/install/data").string();
    const std::string config = data + "/config";
    const std::string theirs = fs::canonical(work).string() + "/theirs";
    const std::string settings = "HOST_NAME\n\t127.0.0.1\nPORT_NUMBER\n\t0\nCLUSTER_ID\n\t" + std::string(CLUSTER) + "\n";
    struct CASE
    {
        const char* why;
        std::function<void()> plant;
        std::vector<std::string> logged;  // in this order
        std::string host;                 // HOST_NAME written back
        std::string left;                 // the file left where theirs was
    } const cases[] = {
        {"a file at the settings folder's name",
         [&] { hx_testing::write_file(config, settings); },
         {" launcher.cfg is read as an empty file, every setting taking its default: " + config +
              " is a file, not a folder\n",
          " Cause: the patch run failed: no connection is attempted: ",
          " moved " + config + " aside to " + config + ".moved-aside: a file stood where the settings folder goes\n"},
         "",
         config + ".moved-aside"},
        {"a link at the settings folder's name",
         [&] {
             fs::create_directories(theirs);
             hx_testing::write_file(theirs + "/launcher.cfg", settings);
             fs::create_symlink(theirs, config);
         },
         {" Cause: the patch run failed: no connection is attempted: ",
          " deleted " + config + ": a link to " + theirs + " stood where the settings folder goes\n"},
         "127.0.0.1",
         theirs + "/launcher.cfg"},
        {"a link at launcher.cfg",
         [&] {
             fs::create_directories(config);
             hx_testing::write_file(theirs + ".cfg", settings);
             fs::create_symlink(theirs + ".cfg", config + "/launcher.cfg");
         },
         {" Cause: the patch run failed: no connection is attempted: ",
          " replaced " + config + "/launcher.cfg: a link to " + theirs +
              ".cfg stood where the file goes; what it names is left as it is\n"},
         "127.0.0.1",
         theirs + ".cfg"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(config);
        fs::remove_all(config + ".moved-aside");
        fs::remove_all(theirs);
        fs::remove_all(theirs + ".cfg");
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        c.plant();
        const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                       "\nclick 0 " + OK_AT + "\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        const std::string log = named_log(run);
        expect_in_order(log, c.logged);
        EXPECT_EQ(hx_testing::count_of(log, " stood where "), 1) << log;

        EXPECT_TRUE(fs::is_directory(fs::symlink_status(config)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(config_path())));
        EXPECT_EQ(settings_value("HOST_NAME"), c.host);
        EXPECT_FALSE(fs::exists(data + "/launcher.cfg")) << "written beside the settings folder";
        EXPECT_EQ(read_or_empty(c.left), settings);
        if (fs::is_directory(theirs))
        {
            EXPECT_EQ(list_tree(theirs), std::vector<std::string>{"launcher.cfg"});
        }
    }
}

// The write-back as the launcher ends replaces launcher.cfg with a new
// file, which keeps the mode of the one it replaces: a player's 600 or 640
// stays as the player set it, run as that player (an ordinary user) and
// as root, who also keeps the file's owner and group (and whom a 000 does
// not stop from reading it). A new file has 0666 less the umask. Before,
// every write-back left 644, and as root a file of root's. No server is
// named: each run ends on the connection error page, whose "Ok" is
// clicked.
TEST_F(LauncherSettings, TheWriteBackKeepsTheSettingsFilesMode)
{
    if (geteuid() == 0)
        HX_REQUIRE_TOOLS("setpriv");
    const std::string program = install(UNDER_SCRIPT);
    const std::string script = work + "/mode_script.txt";
    hx_testing::write_file(script, "until error 1\nuntil label Ok at " + std::string(OK_AT) + "\nclick 0 " + OK_AT + "\n");
    // The player's umask, where a user's files have a group of their own
    // (not 022, which gives the 644 the write-back used to leave): a new
    // file's mode is 0666 less it.
    constexpr mode_t UMASK = 002;
    struct CASE
    {
        const char* what;
        bool as_root;
        std::optional<mode_t> mode;  // the file before the run; none: no file
        mode_t written;
    } const cases[] = {
        {"the player's alone, as the player", false, 0600, 0600},
        {"the player's group may read it, as the player", false, 0640, 0640},
        {"no file, as the player", false, std::nullopt, 0664},
        {"the player's alone, as root", true, 0600, 0600},
        {"the player's group may read it, as root", true, 0640, 0640},
        {"no one may read it, as root", true, 0000, 0000},
    };
    const std::string home_folder = fs::path(home->home()).parent_path().string();
    // Put back however the test ends: the later tests of this process
    // make their files under the usual one.
    const struct UMASK_SET
    {
        ~UMASK_SET() { umask(before); }
        mode_t before;
    } umask_set{umask(UMASK)};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.as_root && geteuid() != 0)
            continue;
        fs::remove(config_path());
        if (c.mode)
            hx_testing::write_file(config_path(), "CLUSTER_ID\n\t" + std::string(CLUSTER) + "\n");
        // The player's tree, the settings file among it.
        ASSERT_TRUE(hx_testing::hand_to_ordinary_user(home_folder));
        if (c.mode)
        {
            ASSERT_EQ(chmod(config_path().c_str(), *c.mode), 0);
        }
        std::vector<std::string> argv = c.as_root ? std::vector<std::string>{} : hx_testing::ordinary_user_command();
        argv.insert(argv.end(), {program, "--script", script});
        const RUN_RESULT run = run_once(argv);
        ASSERT_EQ(run.status, 0) << describe(run);

        struct stat status{};
        ASSERT_EQ(lstat(config_path().c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, c.written) << std::oct << (status.st_mode & 07777);
        const uid_t player = geteuid() == 0 ? hx_testing::ORDINARY_USER : geteuid();
        EXPECT_EQ(status.st_uid, player);
        EXPECT_EQ(status.st_gid, geteuid() == 0 ? hx_testing::ORDINARY_USER : getegid());
        ASSERT_EQ(chmod(config_path().c_str(), 0644), 0);
        EXPECT_NE(settings_value("APPLICATION_ABBREVIATED_NAME"), "(missing)") << "written back";
        EXPECT_FALSE(fs::exists(config_path() + ".tmp"));
    }
}
