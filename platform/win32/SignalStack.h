// A thread's alternate signal stack: the stack on which the crash filter's handler runs.
// A thread whose own stack overflowed can only report the fault from a stack of its own,
// and the system gives each thread none: every thread the program starts takes one first.
#pragma once

namespace win32 {

// Gives the calling thread its alternate signal stack (once per thread; later calls do
// nothing), freed when the thread ends. True when the thread has one.
bool EnsureSignalStack();

}  // namespace win32
