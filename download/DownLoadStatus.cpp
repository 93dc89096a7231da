/*
 * Turns a download's state and byte counts into the text and percentage that the status display
 * shows. The record is cleared first, so any field a case does not set stays zero.
 */
#include <cstdio>

#include "download/DownLoadTypes.h"

void FormatDownLoadStatus(DWORD state, DWORD done, DWORD total, DWORD error, DWORD bytesPerKb,
                          tagDownLoadStatus* status)
{
    *status = tagDownLoadStatus();
    switch (state) {
    case kDownLoadIdle:
    case kDownLoadConnecting:
        std::snprintf(status->szStatus, sizeof status->szStatus, "正在获取文件...");
        break;
    case kDownLoadCopying:
        // The product is widened to 64 bits so that done*100 cannot overflow a DWORD: 50,000,000
        // of 100,000,000 bytes gives 50. A zero total shows 0 instead of dividing by zero.
        status->dwProgress = total ? static_cast<DWORD>(std::uint64_t{done} * 100 / total) : 0;
        std::snprintf(status->szStatus, sizeof status->szStatus, "已复制：%ld KB （共 %ld KB）",
                      static_cast<long>(done / bytesPerKb), static_cast<long>(total / bytesPerKb));
        break;
    case kDownLoadSucceeded:
        status->dwProgress = 100;
        std::snprintf(status->szStatus, sizeof status->szStatus, "下载成功");
        break;
    case kDownLoadFailed:
        std::snprintf(status->szStatus, sizeof status->szStatus, "下载失败，错误号：%ld", static_cast<long>(error));
        break;
    default:
        // An unknown state returns an all-zero record, including dwState.
        return;
    }
    status->dwState = state;
}
