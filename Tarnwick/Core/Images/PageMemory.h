#pragma once

#include <cstddef>

namespace tarnwick::pages {

// The whole pages inside [data, data + size) are the ones these act on: a buffer's partial
// first and last pages may hold other data.

// Maps the pages about to be written in full with one call, where the kernel can
// (MADV_POPULATE_WRITE): faulting them in one by one costs more than the writing (some
// 15 µs a fault on a virtual machine). Only a hint: without it the pages fault as usual.
void adviseWrite(void* data, size_t size);

// Gives every page its memory now (adviseWrite), then writes each one once, keeping its
// contents: a hypervisor that keeps page tables of its own (shadow paging) learns of a page
// only when this process first writes it, at the cost of a fault the guest never sees. Any
// thread; another process (the X server filling shared memory) may write the pages meanwhile.
void populate(void* data, size_t size);

// Gives the pages of a shared mapping (System V or memfd shared memory) back to the system,
// for every process that maps them: the mapping stays, and its pages come back zeroed at the
// next touch. False where the kernel refused (a private mapping, heap memory), which keeps
// its memory and contents as they were.
bool releaseShared(void* data, size_t size);

} // namespace tarnwick::pages
