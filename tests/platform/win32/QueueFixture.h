// A message queue on a fake clock, with windows that record what they receive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "tests/support/FakeClock.h"
#include "tests/support/QtTestApp.h"

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

class RecordingWindow : public win32::CWindow {
public:
    std::vector<Received> log;
    // Runs for every message after it is recorded; its answer is the procedure's.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        log.push_back({GetSafeHwnd(), message, wParam, lParam, std::this_thread::get_id()});
        if (onMessage)
            return onMessage(message, wParam, lParam);
        return CWindow::WindowProc(message, wParam, lParam);
    }

    // The messages of one number, in arrival order.
    std::vector<Received> Of(UINT message) const
    {
        std::vector<Received> out;
        for (const Received& r : log)
            if (r.message == message)
                out.push_back(r);
        return out;
    }
};

class QueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }

    testsupport::FakeClock clock;
    win32::CMessageQueue queue{clock};

    // Takes and dispatches everything waiting; returns the messages taken (WM_QUIT included,
    // not dispatched).
    std::vector<MSG> Drain()
    {
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) {
            taken.push_back(msg);
            if (msg.message != WM_QUIT)
                DispatchMessage(&msg);
        }
        return taken;
    }
};
