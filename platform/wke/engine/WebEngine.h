// The web engine behind the browser windows of platform/wke: Qt WebEngine, with the
// bound functions reaching the program through QWebChannel.
//
// The program calls PrepareWebEngine before it makes its Qt application object, and
// InstallWebEngine once that object exists; from then on every CWebBrowser shows its pages.
//
// Pages come only from http and https: the engine refuses every other navigation (file:,
// data:, custom schemes), also those a page starts, opens no new windows, downloads
// nothing and keeps nothing on disk (an off-the-record profile: no cookies or cache files).
#pragma once

namespace wke {

// Before the application object exists. The views draw in software (no OpenGL context
// shared with the 3D engine). Chromium's sandbox cannot run for the root user: only then is
// it turned off (QTWEBENGINE_DISABLE_SANDBOX), and a line says so on standard error.
void PrepareWebEngine();

// Sets the factory of platform/wke/WebBrowser.h to make Qt WebEngine views. Needs the GUI
// application object; false (and no factory) without one.
bool InstallWebEngine();

}  // namespace wke
