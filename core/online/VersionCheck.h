#pragma once
// The start-up version check: one POST to the version endpoint, whose reply
// must be exactly the program's version string.

#include "core/ports/HttpClient.h"
#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

namespace tapdeck {

enum class VersionStatus {
    NotCurrent = 0,     // the reply names another version
    Current = 1,        // the reply is the version
    NoAnswer = 2,       // no reply, not status 200, or a reply that names no version
    NotCheckable = 300, // the address is not an http address; nothing was asked
};

[[nodiscard]] VersionStatus checkVersion(HttpClient& http, TextView endpoint, TextView version,
                                         const NarrowEncoding& encoding);

} // namespace tapdeck
