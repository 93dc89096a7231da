// A thread's alternate signal stack: the stack on which the crash filter's handler runs.
// A thread whose own stack overflowed can only report the fault from a stack of its own,
// and the system gives each thread none: every thread the program starts takes one first.
#pragma once

namespace win32 {

// Gives the calling thread an alternate signal stack large enough for the crash filter
// (once per thread; later calls do nothing): the one it has when that is large enough,
// else one of its own, freed when the thread ends with the thread's earlier one put back
// for its maker to free. True when the thread has one.
bool EnsureSignalStack();

}  // namespace win32
