/*
 * Pure helpers for the Direct3D runtime download dialog. They build its download record from the
 * program folder and the first server of a comma-separated list. They also turn byte counts and
 * times into the bar's width and the remaining-time text, and keep no state.
 */
#include "download/DxDownloadModel.h"

#include <cstdio>

std::string FirstDownLoadServer(const std::string& value)
{
    const std::size_t comma = value.find(',');
    // A comma at index 0 is not taken as a separator, so ",a" comes back whole.
    if (comma != std::string::npos && comma > 0)
        return value.substr(0, comma);
    return value;
}

tagDownLoadTask BuildDxDownLoadTask(const std::string& programFolder, const std::string& serverValue)
{
    tagDownLoadTask task;
    task.cbShowUI = 1;
    std::snprintf(task.szName, sizeof task.szName, "DX9Setup");
    std::snprintf(task.szFileName, sizeof task.szFileName, "DX9Setup.Zip");
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s/DownLoad", programFolder.c_str());
    std::snprintf(task.szUrl, sizeof task.szUrl, "http://%s/down/DX9Setup.Zip",
                  FirstDownLoadServer(serverValue).c_str());
    return task;
}

int DxProgressBarWidth(float progress)
{
    // Negative and NaN progress both fail this test and draw nothing; 0.5 gives 240.
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 480;
    return static_cast<int>(480 * progress);
}

std::string FormatRemainingTime(DWORD seconds)
{
    // 3725 seconds splits into 1, 2 and 5, printed as 1小时2分5秒.
    const DWORD hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
    char text[64];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%d小时%d分%d秒", static_cast<int>(hours), static_cast<int>(minutes),
                      static_cast<int>(rest));
    else if (minutes > 0)
        std::snprintf(text, sizeof text, "%d分%d秒", static_cast<int>(minutes), static_cast<int>(rest));
    else
        std::snprintf(text, sizeof text, "%d秒", static_cast<int>(rest));
    return text;
}

std::string RemainingTimeLine(DWORD done, DWORD total, DWORD elapsedMs)
{
    if (elapsedMs == 0)
        return "";
    const DWORD rate = done / elapsedMs;
    if (rate == 0)
        return "";
    const DWORD left = total > done ? total - done : 0;
    // The rate is in whole bytes per ms: 500000 done in 1000 ms gives 500, so 1000000 left takes
    // 2000 ms, shown as 2 seconds.
    return "剩余时间：" + FormatRemainingTime(left / rate / 1000);
}
