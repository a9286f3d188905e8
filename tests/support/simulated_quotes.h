#pragma once

#include <gtest/gtest.h>

#include "quote_sim.h"
#include "quotes/quote_hosts.h"
#include "support/web_environment.h"

// A test whose quote hosts all point at an in-process simulator of their own.
class SimulatedQuotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator.Start());
        const std::string host = simulator.Host();
        SetQuoteHosts({host, host, host, host});
    }
    void TearDown() override {
        simulator.Stop();
        SetQuoteHosts(DefaultQuoteHosts());
    }

    QuoteSimulator simulator;
};
