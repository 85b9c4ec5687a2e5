// The version check's HTTP stack on Linux, libcurl, held to the HttpClient
// contract (tests/contract/HttpClientContract.h); it adds nothing of its own
// that a test could see from outside.

#include "platform/posix/HttpClientCurl.h"
#include "contract/HttpClientContract.h"

#include <gtest/gtest.h>
#include <memory>

namespace tapdeck::posix {
namespace {

using contract::HttpClientContract;

contract::HttpClientBackend curl() {
    return {"libcurl", [](const std::string& userAgent, contract::HttpTimeBound bound) {
                return std::make_unique<HttpClientCurl>(userAgent,
                                                        HttpTimeLimits{bound.connect, bound.total});
            }};
}

INSTANTIATE_TEST_SUITE_P(Curl, HttpClientContract, ::testing::Values(curl()),
                         contract::backendName);

} // namespace
} // namespace tapdeck::posix
