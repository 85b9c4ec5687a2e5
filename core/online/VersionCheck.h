#pragma once
// The start-up version check: one POST to the version endpoint, whose reply
// must be exactly the program's version string.

#include "core/ports/HttpClient.h"
#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

namespace tapdeck {

enum class VersionStatus {
    NotCurrent = 0,     // another version, a failed request, or not status 200
    Current = 1,        // the reply is the version
    NotCheckable = 300, // the address is not an http address; nothing was asked
};

[[nodiscard]] VersionStatus checkVersion(HttpClient& http, TextView endpoint, TextView version,
                                         const NarrowEncoding& encoding);

} // namespace tapdeck
