/*
 * Minimal check that the suite builds: wtoi stops at the first non-digit.
 */
#include "platform/Wtoi.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_EQ(platform::wtoi(QStringLiteral("12ab")), 12); }
