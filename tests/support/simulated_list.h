#pragma once

#include "fake/fake_services.h"
#include "services/main_window_definition.h"
#include "support/simulated_quotes.h"
#include "support/temp_dir.h"

// The main window's lists on the fake services, with the quote hosts on a simulator.
class SimulatedListTest : public SimulatedQuotesTest {
protected:
    void SetUp() override {
        SimulatedQuotesTest::SetUp();
        services.Define(MainWindowDefinition("http://chat.test/"));
        ASSERT_TRUE(services.LoadWindow(Window::MainWindow));
    }

    TempDir dir;
    FakeServices services{dir.path().string()};
};
