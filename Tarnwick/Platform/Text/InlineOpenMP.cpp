#include "Tarnwick/Platform/Text/InlineOpenMP.h"

#include <dlfcn.h>

#include <utility>

namespace {

thread_local bool enabled = false;

// The sections of the innermost `parallel sections` region run inline on this thread; null
// outside one, so that the calls of other constructs reach libgomp.
struct Sections {
    unsigned next = 1;
    unsigned count = 0;
};
thread_local Sections* inlineSections = nullptr;

// libgomp's definition of an entry point; null when libgomp is not loaded (then nothing but
// our own regions can be running, and they run inline). Asked of libgomp itself: it may have
// come with a feature plugin, outside the program's own search order.
template <typename Function>
Function libgomp(const char* name)
{
    void* const loaded = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    return loaded ? reinterpret_cast<Function>(dlsym(loaded, name)) : nullptr;
}

using Body = void (*)(void*);

void runInline(Body body, void* data, Sections* sections)
{
    Sections* const outer = std::exchange(inlineSections, sections);
    body(data);
    inlineSections = outer;
}

} // namespace

// libgomp's ABI (GOMP_4.0 and GOMP_1.0), as GCC's code for the constructs calls it.
extern "C" {

void GOMP_parallel(Body body, void* data, unsigned threads, unsigned flags)
{
    static const auto own = libgomp<void (*)(Body, void*, unsigned, unsigned)>("GOMP_parallel");
    if (enabled || !own) {
        runInline(body, data, nullptr);
        return;
    }
    own(body, data, threads, flags);
}

void GOMP_parallel_sections(Body body, void* data, unsigned threads, unsigned count, unsigned flags)
{
    static const auto own =
        libgomp<void (*)(Body, void*, unsigned, unsigned, unsigned)>("GOMP_parallel_sections");
    if (enabled || !own) {
        Sections sections{1, count};
        runInline(body, data, &sections);
        return;
    }
    own(body, data, threads, count, flags);
}

// The number of the next section to run (from 1), 0 when none is left.
unsigned GOMP_sections_next()
{
    static const auto own = libgomp<unsigned (*)()>("GOMP_sections_next");
    if (inlineSections || !own) {
        Sections* const sections = inlineSections;
        return sections && sections->next <= sections->count ? sections->next++ : 0;
    }
    return own();
}

void GOMP_sections_end_nowait()
{
    static const auto own = libgomp<void (*)()>("GOMP_sections_end_nowait");
    if (!inlineSections && own)
        own();
}

} // extern "C"

namespace tarnwick::InlineOpenMP {

void enableOnThisThread()
{
    enabled = true;
}

} // namespace tarnwick::InlineOpenMP
