// A frame window's owner that takes none of its events: for a web view laid over a real
// frame widget or a dialog standing over one, as in the lobby, where nothing else of the
// frame matters.
#pragma once

#include "platform/win32/widgets/FrameWidget.h"

#include <cstdint>
#include <string>

class NullFrameSink : public win32::IFrameWidgetSink {
public:
    void OnFrameClose() override {}
    void OnRenderSurfaceResized(int, int) override {}
    void OnFrameKey(int, std::uint32_t, bool, bool) override {}
    void OnFrameText(const std::u16string&) override {}
    void OnFrameMinimized(bool) override {}
};
