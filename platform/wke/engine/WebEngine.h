// The web engine behind the browser windows of platform/wke: Qt WebEngine, with the
// bound functions reaching the program through QWebChannel.
//
// It is a module of its own, libWkeEngine.so beside the program: loading Qt WebEngine (and
// the OpenGL context it makes when it is there as the application starts) is a good part
// of a start, and most sessions show no page. wke::InstallWebEngineModule has the first
// browser window load it. The module links only Qt: what it uses of ours (the bindings,
// the log, the frame's widgets) it takes from the program that loads it, which exports
// its symbols.
//
// Pages come only from http and https: the engine refuses every other navigation (file:,
// data:, custom schemes), also those a page starts, opens no new windows, downloads
// nothing and keeps nothing on disk (an off-the-record profile: no cookies or cache files).
// The channel lies in a script world of its own, out of the page's reach; only the pages of
// the platform's origins (wke::IsBindingOrigin) are answered, and of those only the document
// the program's answer was made for hears it. No dialog or chooser of a page's is shown (each
// is answered as cancelled, a permission as refused), the program's addresses load into a
// page of their own, which nothing of the page before can hold back, and a view that goes is
// deleted when the loop next turns.
#pragma once

#include "platform/win32/WinTypes.h"

namespace wke {
class IWebView;
}

// The module's one entry point: the view of a browser window inside `parent` (the frame's
// window; a window without a frame widget gets a view of its own on the desktop), owned by
// the caller. Null without a GUI application. GUI thread only.
extern "C" wke::IWebView* WkeCreateView(HWND parent);
