// TARN_APPLICATION: the single application object that the platform drives
// (monitor() once per tick), and the static hooks each program supplies.
#pragma once

#include <atomic>
#include <cstdint>

class TARN_APPLICATION
{
public:
    // Deletes an already registered object, then registers this one.
    TARN_APPLICATION();
    // Clears the registration (whether or not this was the registered one).
    virtual ~TARN_APPLICATION();
    TARN_APPLICATION(const TARN_APPLICATION&) = delete;
    TARN_APPLICATION& operator=(const TARN_APPLICATION&) = delete;

    // One tick; false ends the program.
    virtual bool monitor() = 0;

    static TARN_APPLICATION* get_instance();
    // Deletes the registered object, if any.
    static void shutdown();

    // Defined by each program (the launcher, the starter, a test's fake);
    // executables that define none get fall-backs with no names.
    // create makes the application object, which does its whole start-up
    // in its construction; should_close answers the quit requests; the
    // names go into the per-user folder paths (get_unique_data_folder may
    // answer null for none).
    static TARN_APPLICATION* create(int16_t argc, char** argv);
    static bool should_close();
    static const char* get_application_name();
    static const char* get_unique_data_folder();
    static const char* get_unique_identifier();
    static const char* get_instance_title();
    static bool only_allow_one_instance();

private:
    // Read by the patch worker's folder look-ups while the main thread owns
    // the object.
    static std::atomic<TARN_APPLICATION*> instance;
};

// The time of the last user input, in get_ms_count() milliseconds.
class GLOBAL_INPUT
{
public:
    static void record_input(uint32_t time);
    static uint32_t get_input_time();

private:
    static std::atomic<uint32_t> recorded_input;
};
