#pragma once

// OpenMP regions run straight through on the threads that ask for it.
//
// libgomp opens a team for every parallel region, a team of one thread too, and closes it
// with a system call that wakes the team's barrier. Tesseract's LSTM opens a region for every
// time step of every line: hundreds of thousands of them per screen of text, which cost a
// fifth of a reading's CPU time where system calls are dear (virtual machines). Threads that
// read with an engine of their own, and want no OpenMP threads beside it, switch this on:
// their `parallel` and `parallel sections` regions then run on the thread itself, with no
// team, sections in their order. Other threads keep libgomp as it is (the GIF quantiser and
// the audio resampler use it too).
//
// It works by defining libgomp's entry points for those regions in the program, where they
// come before libgomp's own; a thread that has not asked is handed on to libgomp's.
namespace tarnwick::InlineOpenMP {

// From now on, OpenMP regions that start on this thread run on it alone.
void enableOnThisThread();

} // namespace tarnwick::InlineOpenMP
