// What the Direct3D runtime download dialog computes: its download record and address, the
// progress bar's width and the remaining-time line.
#pragma once

#include <string>

#include "download/DownLoadTypes.h"

// The first server of a "ServerIP" value: the part before its first comma, when that comma
// stands after the first character; the value whole otherwise.
std::string FirstDownLoadServer(const std::string& value);

// The record of "DX9Setup.Zip" into "<program folder>\DownLoad" from that server.
tagDownLoadTask BuildDxDownLoadTask(const std::string& programFolder, const std::string& serverValue);

// The bar's drawn width: 480 pixels times the progress, within 0 to 480.
int DxProgressBarWidth(float progress);

// "%d小时%d分%d秒", "%d分%d秒" or "%d秒" of a number of seconds.
std::string FormatRemainingTime(DWORD seconds);

// "剩余时间：..." from the bytes done of a total after `elapsedMs`; "" when the elapsed time
// or the rate (whole bytes per millisecond) is 0.
std::string RemainingTimeLine(DWORD done, DWORD total, DWORD elapsedMs);
