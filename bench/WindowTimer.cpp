// Starts a program and tells when windows with given titles are first mapped,
// in milliseconds from just before the start. The times come from the X
// server's map events as they arrive, not from polling, so two programs are
// timed alike to well under a millisecond.
//
// Usage: tapdeck_window_timer SECONDS TITLE[,TITLE...] -- PROGRAM [ARGUMENT...]
//
// Prints, one line each as it happens:
//   pid PID                               the program, in a process group of its own
//   mapped TITLE MS WINDOW WIDTHxHEIGHT   a title's first window was mapped
//   missing TITLE                         no such window within SECONDS
//   exit STATUS | killed                  the program ended by itself | was ended
// The program is given SECONDS for its windows and then SECONDS more to end
// (the caller closes it); after that its group is killed.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::string> textProperty(xcb_connection_t* c, xcb_window_t window,
                                        xcb_atom_t property) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<std::string> splitTitles(const std::string& list) {
    std::vector<std::string> titles;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        titles.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return titles;
}

// The exit status once the child has ended; nullopt while it runs.
std::optional<int> ended(pid_t pid) {
    int status = 0;
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (result < 0 && errno != EINTR)
        return -1;
    return std::nullopt;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class Watcher {
public:
    Watcher(xcb_connection_t* c, std::vector<std::string> titles, Clock::time_point start)
        : m_c(c), m_pending(titles.begin(), titles.end()), m_start(start),
          m_netWmName(internAtom(c, "_NET_WM_NAME")) {}

    [[nodiscard]] bool done() const { return m_pending.empty(); }
    [[nodiscard]] const std::set<std::string>& pending() const { return m_pending; }

    void handle(const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            consider(map.window, true);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (m_untitled.contains(change.window))
                consider(change.window, false);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            m_untitled.erase(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
            break;
        default:
            break;
        }
    }

private:
    std::string titleOf(xcb_window_t window) const {
        if (auto title = textProperty(m_c, window, m_netWmName))
            return *title;
        return textProperty(m_c, window, XCB_ATOM_WM_NAME).value_or(std::string());
    }

    void consider(xcb_window_t window, bool justMapped) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        const std::string title = titleOf(window);
        if (!m_pending.contains(title)) {
            // A title set after the map still counts, from when it is set.
            if (justMapped) {
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(m_c);
                m_untitled.insert(window);
            }
            return;
        }
        m_pending.erase(title);
        m_untitled.erase(window);
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
        char line[512];
        std::snprintf(line, sizeof line, "mapped %s %.1f 0x%x %dx%d", title.c_str(), ms, window,
                      geometry ? geometry->width : 0, geometry ? geometry->height : 0);
        say(line);
    }

    xcb_connection_t* m_c;
    std::set<std::string> m_pending;
    std::set<xcb_window_t> m_untitled;
    Clock::time_point m_start;
    xcb_atom_t m_netWmName;
};

int usage() {
    std::fputs("usage: tapdeck_window_timer SECONDS TITLE[,TITLE...] -- PROGRAM [ARGUMENT...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0)
        return usage();
    const double seconds = std::atof(argv[1]);
    if (seconds <= 0)
        return usage();
    const auto limit =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        std::fputs("tapdeck_window_timer: no X display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, screens.data->root,
                                                                  XCB_CW_EVENT_MASK, &rootMask)));
    if (error) {
        std::fputs("tapdeck_window_timer: cannot watch the root window\n", stderr);
        return 1;
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const Clock::time_point start = Clock::now();
    Watcher watcher(c, splitTitles(argv[2]), start);
    pid_t pid = 0;
    const int spawnError = ::posix_spawnp(&pid, argv[4], nullptr, &attributes, argv + 4, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        std::fprintf(stderr, "tapdeck_window_timer: cannot start %s: %s\n", argv[4],
                     std::strerror(spawnError));
        return 1;
    }
    say("pid " + std::to_string(pid));

    std::optional<int> status;
    const Clock::time_point windowsDeadline = start + limit;
    pollfd xfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!watcher.done() && !status && Clock::now() < windowsDeadline) {
        while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
            watcher.handle(*event);
        if (xcb_connection_has_error(c))
            break;
        status = ended(pid);
        // Events wake the poll at once; the short bound is for noticing
        // the program's end.
        ::poll(&xfd, 1, 20);
    }
    for (const std::string& title : watcher.pending())
        say("missing " + title);

    const Clock::time_point exitDeadline = Clock::now() + limit;
    while (!status && Clock::now() < exitDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = ended(pid);
    }
    if (!status) {
        ::kill(-pid, SIGTERM);
        for (int i = 0; i < 250 && !status; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            status = ended(pid);
        }
        if (!status) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        say("killed");
        return 1;
    }
    say("exit " + std::to_string(*status));
    return watcher.done() && *status == 0 ? 0 : 1;
}
