// The keys the launcher reads from its settings file, "launcher.cfg": the
// frameworks' (THREAD_STACK_SIZE, HOST_NAME, PORT_NUMBER) and its own. One
// list for the programs that read them and for the starter, which keeps an
// installed settings file only where the launcher finds one of them there:
// a file of none leaves the launcher without a server. A key the launcher
// comes to read is added here, and read by this name.
#pragma once

namespace LAUNCHER_SETTINGS
{
    inline constexpr char THREAD_STACK_SIZE[] = "THREAD_STACK_SIZE";
    inline constexpr char HOST_NAME[] = "HOST_NAME";
    inline constexpr char PORT_NUMBER[] = "PORT_NUMBER";
    inline constexpr char APPLICATION_NAME[] = "APPLICATION_NAME";
    inline constexpr char CLUSTER_ID[] = "CLUSTER_ID";
    inline constexpr char AUTO_LAUNCH[] = "AUTO_LAUNCH";

    // What the launcher writes back but never reads (the abbreviated name,
    // a skin's version) is not among them.
    inline constexpr const char* const KEYS[] = {THREAD_STACK_SIZE, HOST_NAME,  PORT_NUMBER,
                                                 APPLICATION_NAME,  CLUSTER_ID, AUTO_LAUNCH};
}
