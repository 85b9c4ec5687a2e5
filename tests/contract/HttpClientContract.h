#pragma once
// What every HttpClient (core/ports/HttpClient.h) must do, tested once here
// against a loopback server and run for each backend:
//  - send one bare POST over HTTP/1.0: the exact request line, the caller's
//    header lines, the title as user agent, the host, the body's length and
//    nothing else but what the backend names as its own (no cookies, no
//    accept types, no kept connection), over IPv4 and IPv6 loopback alike;
//  - keep line ends in the title from making header lines;
//  - tell the handler the final reply's status once, then its body as it
//    comes, whatever the status; report a cut, empty or non-HTTP reply as
//    failed;
//  - stop and close the connection when the handler says so, even on a body
//    that never ends; let the handler's exception reach the caller;
//  - give up a silent or stalling host at the total time limit and a closed
//    port at once;
//  - follow a few redirects from http to http (302 after a POST goes on as
//    GET, 307 repeats the request) and tell only the last reply; a loop, or
//    a move to another scheme, fails.
// Each backend instantiates HttpClientContract with INSTANTIATE_TEST_SUITE_P
// in its own test folder (tests/qt, tests/win32).

#include "core/ports/HttpClient.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tapdeck::contract {

// The time limits a client is made with; each backend takes them into its own
// limits type.
struct HttpTimeBound {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds total{8000};
};

struct HttpClientBackend {
    std::string name; // part of each test's name
    std::function<std::unique_ptr<HttpClient>(const std::string& userAgent, HttpTimeBound bound)>
        make;
    // Header fields that the backend's HTTP stack adds of its own to the bare
    // POST, beyond the host and the body's length: name in lower case, value.
    std::vector<std::pair<std::string, std::string>> ownHeaders = {};
};

class HttpClientContract : public ::testing::TestWithParam<HttpClientBackend> {};

// Names the instantiated tests after the backend.
[[nodiscard]] std::string backendName(const ::testing::TestParamInfo<HttpClientBackend>& info);

// How googletest shows the parameter in a failure.
void PrintTo(const HttpClientBackend& backend, std::ostream* out);

} // namespace tapdeck::contract
