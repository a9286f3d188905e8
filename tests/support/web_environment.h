#pragma once

#include <gtest/gtest.h>

#include "web/web_access.h"

// Initialises web access once, before any test thread starts.
class WebEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitWebAccess(); }
};

inline ::testing::Environment* const g_webEnvironment =
    ::testing::AddGlobalTestEnvironment(new WebEnvironment);
