#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The fuzzers run with their standard error closed (the server writes a console line for every
// request), so a broken invariant is told on a copy of it made before libFuzzer closes it.
namespace FuzzCheck {

inline int &reportDescriptor()
{
    static int descriptor = STDERR_FILENO;
    return descriptor;
}

// Call from LLVMFuzzerInitialize, which runs before libFuzzer closes standard error.
inline void keepReportsVisible()
{
    const int copy = ::dup(STDERR_FILENO);
    if (copy >= 0)
        reportDescriptor() = copy;
}

// A broken invariant is a crash to libFuzzer: it keeps the input that caused it.
[[noreturn]] inline void fail(const char *what)
{
    dprintf(reportDescriptor(), "==fuzz invariant broken== %s\n", what);
    std::abort();
}

} // namespace FuzzCheck

#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition))                                                                            \
            FuzzCheck::fail(__FILE__ ":" FUZZ_CHECK_LINE(__LINE__) ": " #condition);                 \
    } while (false)
#define FUZZ_CHECK_LINE(line) FUZZ_CHECK_TEXT(line)
#define FUZZ_CHECK_TEXT(line) #line
