// Where the platform layer reports trouble that it handles itself (a damaged file kept
// aside, a descriptor that could not be made). The program points this at its log;
// until then reports go to standard error.
#pragma once

namespace win32 {

using ReportSink = void (*)(const char* gbkText);

void SetReportSink(ReportSink sink);  // null: standard error
void Report(const char* gbkText);

}  // namespace win32
