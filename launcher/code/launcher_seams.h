// LAUNCHER_SEAMS: the launcher's reach into the world outside its window,
// as one small interface that a test may stand in for: one pass of the
// patch engine, the installed client version's name, starting the client,
// building the server-side add-on list, and each text the status box draws.
// The base class does the real thing.
//
// A test derives and overrides what it scripts. The object is in use from
// its construction until its destruction, when the seams in use before it
// come back, so nothing is left behind when a test ends early. It must
// outlive every launcher that runs while it is in use (the worker calls it).
// Install and remove on the main thread while no launcher runs; the worker
// only reads which one is in use.
#pragma once

#include "tarn_libs/platform/code/colour.h"

#include <atomic>
#include <cstdint>
#include <string>

class AUTOPATCH_SYSTEM;
class DISK_MANAGER;

class LAUNCHER_SEAMS
{
public:
    virtual ~LAUNCHER_SEAMS();
    LAUNCHER_SEAMS(const LAUNCHER_SEAMS&) = delete;
    LAUNCHER_SEAMS& operator=(const LAUNCHER_SEAMS&) = delete;

    // The seams in use: the newest live test seams, else the real ones.
    static LAUNCHER_SEAMS& current();

    // One pass of the engine on the worker, under autopatch_lock.
    virtual void run_pass(AUTOPATCH_SYSTEM& engine);
    // On the worker, each turn that makes a pass, after it has read the
    // page shown and before it takes the engine; holds no lock. The real
    // one does nothing.
    virtual void before_pass();
    // The installed client version's folder name ("app_<n>" or "").
    virtual const char* current_version();
    // Starts the client; the real one ends the process when it started.
    // When it could not be started: a negated errno, with the reason in
    // why. When a stand-in answers 0, the launcher ends at its next tick,
    // as the process would.
    virtual int32_t run_program(DISK_MANAGER& folder, const char* name, std::string& why);
    // Builds the server-side add-on list (data-generation mode).
    virtual void generate_data(bool generate_3d);
    // Each text of the status box as it is drawn; the real one does nothing.
    virtual void status_text(int row, const char* text, int16_t x, COLOUR colour);

protected:
    // Puts these seams in use.
    LAUNCHER_SEAMS();

private:
    struct REAL_TAG
    {
    };
    explicit LAUNCHER_SEAMS(REAL_TAG) {}

    LAUNCHER_SEAMS* previous = nullptr;
    bool installed = false;
    static std::atomic<LAUNCHER_SEAMS*> in_use;
};
