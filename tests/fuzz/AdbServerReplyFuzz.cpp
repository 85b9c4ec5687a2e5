// Feeds arbitrary bytes, as a hostile program on adb's port might send, in
// arbitrary pieces, through every kind of exchange with adb's server and the
// device tracker: each must end, keep its messages within their bounds, and
// pass on no more than it was sent.

#include "core/adb/server/DeviceTracking.h"
#include "core/adb/server/ServiceExchange.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    using namespace tapdeck::adbserver;
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 32;
    const Answer answer = static_cast<Answer>(data[0] / 32 % 3);
    const bool device = data[0] & 0x80;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    size_t delivered = 0;
    ServiceExchange exchange({device ? "emu" : "", "host:version", answer},
                             [&](std::string_view out) {
                                 delivered += out.size();
                                 return true;
                             });
    (void)exchange.takeOutgoing();
    TrackedLists tracked;
    size_t listed = 0;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        exchange.receive(bytes.substr(at, piece));
        (void)exchange.takeOutgoing();
        for (const auto& list : tracked.feed(bytes.substr(at, piece)))
            listed += list.size();
    }
    exchange.endOfStream();
    if (!exchange.finished() || delivered > bytes.size() || listed > bytes.size() ||
        exchange.failMessage().size() > kMostMessageBytes ||
        exchange.errorOutput().size() > kMostMessageBytes)
        std::abort();
    return 0;
}
