/* Coverage builds only (HX_COVERAGE): every executable is linked with
 * --wrap=_exit and --wrap=_Exit, so that a process that ends without
 * running its exit handlers (run_program, exit_app, a test's forked child)
 * still writes its counts before it goes. */
extern void __gcov_dump(void);
extern void __real__exit(int status) __attribute__((noreturn));
extern void __real__Exit(int status) __attribute__((noreturn));

void __wrap__exit(int status) __attribute__((noreturn));
void __wrap__Exit(int status) __attribute__((noreturn));

void __wrap__exit(int status)
{
    __gcov_dump();
    __real__exit(status);
}

void __wrap__Exit(int status)
{
    __gcov_dump();
    __real__Exit(status);
}
