#pragma once
// HTTP for the version check.

namespace platform {

// One request of the version check (to be filled in with the HTTP client).
class HttpRequest {};

} // namespace platform
