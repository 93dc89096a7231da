// The C run-time's pseudo-random generator as the original platform's run-time makes it.
//
// Drawing formulas written for that run-time expect rand() in 0..32767; glibc's rand() goes up
// to 2^31 - 1 and follows another sequence. This is the same linear generator (state times
// 214013 plus 2531011, the result bits 16..30), one state for the process, seeded with
// CrtSrand at start-up beside std::srand. Use it on the GUI thread.
#pragma once

namespace win32 {

inline constexpr int kCrtRandMax = 0x7FFF;

void CrtSrand(unsigned int seed);
// The next value, 0 .. kCrtRandMax.
int CrtRand();

}  // namespace win32
