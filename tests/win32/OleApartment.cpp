// The test program's thread is an OLE apartment, as the program's is: the
// web panes' controls need it.

#include "platform/win32/Win32.h"

#include <gtest/gtest.h>
#include <ole2.h>

namespace {

class OleApartment final : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

[[maybe_unused]] testing::Environment* const apartment =
    testing::AddGlobalTestEnvironment(new OleApartment);

} // namespace
