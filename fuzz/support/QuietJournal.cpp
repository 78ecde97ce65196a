// Fuzzing sends a settings file down its "unreadable" path thousands of times a second, and
// every time the log would tell the system journal. The fuzz executables stand in for the
// journal themselves; the log file (in the scratch home) still gets every line.

struct iovec;

extern "C" int sd_journal_sendv(const struct iovec*, int)
{
    return 0;
}
