// The version check's HTTP stack on Windows, WinINet, held to the HttpClient
// contract (tests/contract/HttpClientContract.h). Where its redirects lead is
// tested in RedirectTargetTest.cpp.

#include "platform/win32/HttpClientWinInet.h"
#include "contract/HttpClientContract.h"

#include <gtest/gtest.h>
#include <memory>

namespace tapdeck::win32::test {
namespace {

using contract::HttpClientContract;

contract::HttpClientBackend winInet() {
    return {"WinINet",
            [](const std::string& userAgent, contract::HttpTimeBound bound) {
                return std::make_unique<HttpClientWinInet>(
                    userAgent, HttpTimeLimits{bound.connect, bound.total});
            },
            // WinINet asks past caches on its own for a request that takes
            // nothing from the cache (as seen under Wine).
            {{"cache-control", "no-cache"}}};
}

INSTANTIATE_TEST_SUITE_P(WinInet, HttpClientContract, ::testing::Values(winInet()),
                         contract::backendName);

} // namespace
} // namespace tapdeck::win32::test
