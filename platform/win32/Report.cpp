/*
 * Hands each report to the sink last set, which is held atomically so any thread may set it.
 */
#include "platform/win32/Report.h"

#include "platform/win32/CodePage.h"

#include <atomic>
#include <cstdio>

namespace win32 {
namespace {
std::atomic<ReportSink> g_sink{nullptr};
}

void SetReportSink(ReportSink sink) { g_sink.store(sink); }

void Report(const char* gbkText)
{
    if (ReportSink sink = g_sink.load()) {
        sink(gbkText);
        return;
    }
    // Without a sink, the text goes to standard error as UTF-8, one line per report.
    std::fprintf(stderr, "%s\n", GbkToUtf8(gbkText).c_str());
}

}  // namespace win32
