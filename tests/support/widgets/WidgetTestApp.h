// A widget application on Qt's offscreen platform for dialog tests, with the program's
// message queue on a fake clock and the shipped skin applied.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win32/MessageQueue.h"
#include "tests/support/FakeClock.h"

class QWidget;

namespace widgettest {

// Makes the QApplication (offscreen) once per process.
void EnsureWidgetApplication();
// Puts the shipped skin's attributes (data/Skin) in force.
void ApplyShippedSkin();

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Lets `ms` pass on the fake clock in 100 ms steps, handling due timers and messages.
    void RunFor(std::uint64_t ms);
    // Saves a picture of the widget into $KAVREL_SHOTS (when set) for a look.
    static void Shot(QWidget& widget, const std::string& name);

    testsupport::FakeClock clock;
    std::unique_ptr<win32::CMessageQueue> queue;
};

}  // namespace widgettest
