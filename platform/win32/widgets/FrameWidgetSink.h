// What the frame window reports to its owner. Free of Qt, so that the owner's headers are.
#pragma once

#include <cstdint>
#include <string>

namespace win32 {

class IFrameWidgetSink {
public:
    virtual ~IFrameWidgetSink() = default;
    // The user or the window manager asked to close the frame (WM_CLOSE).
    virtual void OnFrameClose() = 0;
    // The render surface now has this size in device pixels.
    virtual void OnRenderSurfaceResized(int pixelWidth, int pixelHeight) = 0;
    // A key went down or up: Qt's key code (with Qt::KeypadModifier, 0x20000000, added for
    // the keys of the keypad) and the native (X) key code.
    virtual void OnFrameKey(int qtKey, std::uint32_t nativeScanCode, bool down, bool autoRepeat) = 0;
    // Text typed or committed by the input method (UTF-16).
    virtual void OnFrameText(const std::u16string& text) = 0;
    // The frame was minimised or came back.
    virtual void OnFrameMinimized(bool minimized) = 0;
    // The pointer left the render surface.
    virtual void OnFrameMouseLeave() {}
    // Another window of the program came over the frame (true: a pop-up menu, a modal
    // dialog or box, a window that took the keyboard), or the last of them went or left the
    // keyboard to the frame (false).
    virtual void OnFrameOtherWindows(bool /*open*/) {}
    // The text the input method is composing (empty when the composition ends).
    virtual void OnFramePreedit(const std::u16string& /*text*/) {}
    // Where the caret of the text being edited is, in pixels of the render surface, so
    // that the input method's window opens next to it; false when nothing is edited.
    virtual bool GetFrameCaret(int& /*x*/, int& /*y*/, int& /*width*/, int& /*height*/) { return false; }
};

}  // namespace win32
