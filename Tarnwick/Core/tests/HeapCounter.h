#pragma once

// The Core tests count every heap allocation of the process (HeapCounter.cpp replaces malloc
// and its kin), so that a test can tell how much memory a call held at its peak.

#include <QtGlobal>

#include <functional>
#include <optional>

namespace brackwen::testing {

// Whether this build counts (a sanitizer brings its own allocator, and then nothing is counted).
bool heapIsCounted();

// Bytes held on the heap now, by every thread.
qint64 heapBytes();

// How far the heap grew above its size at the start while `body` ran; nothing when the
// heap is not counted.
std::optional<qint64> heapPeakDuring(const std::function<void()>& body);

} // namespace brackwen::testing
