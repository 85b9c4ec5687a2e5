/*
 * A worker thread asks the tool runner for one screen frame of the followed instance at a time and
 * posts it to the window's thread, which calls m_showFrame and later frameShown; frameShown clears
 * the in-flight flag and wakes the worker for the next frame. m_mutex guards the serial,
 * generation, wanted, in-flight and PNG-only state shared by both threads, while m_shownTimes and
 * the pixel buffers are touched only from one side. Each follow raises the generation, so posted
 * frames or problems of an earlier instance are dropped on arrival. Raw output that does not read
 * as a frame moves that serial to PNG requests at once, and a failed run posts a problem and
 * pauses before retrying.
 */
#include "core/live/LiveFeed.h"

#include "core/live/RawFrame.h"

#include <algorithm>

namespace tapdeck {

// m_worker is the last member declared, so its thread starts only after every field it reads has
// been constructed.
LiveFeed::LiveFeed(ToolRunner& runner, WindowPost& window, FrameShow showFrame,
                   ProblemShow showProblem)
    : m_runner(runner), m_window(window), m_showFrame(std::move(showFrame)),
      m_showProblem(std::move(showProblem)),
      m_worker([this](std::stop_token stop) { work(stop); }) {}

LiveFeed::~LiveFeed() {
    // The stop request ends the worker's waits; join then waits out a request still running.
    m_worker.request_stop();
    m_changed.notify_all();
    m_worker.join();
}

void LiveFeed::follow(const Text& serial) {
    {
        const std::scoped_lock lock(m_mutex);
        // Following the same serial again keeps the generation, so a frame already under way is
        // still shown.
        if (serial == m_serial)
            return;
        m_serial = serial;
        ++m_generation;
        // A frame of the one before no longer holds the next back.
        m_inFlight = false;
    }
    // Cleared outside the lock since only the window's thread touches it; the rate starts afresh
    // for the new instance.
    m_shownTimes.clear();
    m_changed.notify_all();
}

void LiveFeed::setWanted(bool wanted) {
    {
        const std::scoped_lock lock(m_mutex);
        m_wanted = wanted;
    }
    // With the feed off, framesPerSecond reads zero at once instead of counting down.
    if (!wanted)
        m_shownTimes.clear();
    m_changed.notify_all();
}

void LiveFeed::frameShown(std::chrono::steady_clock::time_point at) {
    m_shownTimes.push_back(at);
    {
        const std::scoped_lock lock(m_mutex);
        m_inFlight = false;
    }
    m_changed.notify_all();
}

std::size_t LiveFeed::framesPerSecond(std::chrono::steady_clock::time_point now) {
    // Times more than one second old are dropped, exactly one second kept: at 1.5 s with times
    // 0.2, 0.6 and 1.4 s, only 0.2 goes and the count is 2.
    while (!m_shownTimes.empty() && now - m_shownTimes.front() > std::chrono::seconds(1))
        m_shownTimes.pop_front();
    return m_shownTimes.size();
}

std::shared_ptr<std::vector<std::uint32_t>> LiveFeed::freeBuffer() {
    for (auto& buffer : m_buffers) {
        if (!buffer)
            buffer = std::make_shared<std::vector<std::uint32_t>>();
        // Only this feed holds it: the window is done with it.
        if (buffer.use_count() == 1)
            return buffer;
    }
    // The window holds both: a new one, the old ones go when it lets go.
    m_buffers[0] = std::make_shared<std::vector<std::uint32_t>>();
    // The fresh buffer ends up in slot 1 and the one the window still holds moves to slot 0; the
    // buffer that was in slot 0 is released by the feed.
    std::swap(m_buffers[0], m_buffers[1]);
    return m_buffers[1];
}

bool LiveFeed::toFrame(const std::string& bytes, bool png, LiveFrame& frame) {
    if (!png) {
        const RawFrameRead read = readRawFrame(bytes);
        if (!read.frame)
            return false;
        const std::shared_ptr<std::vector<std::uint32_t>> buffer = freeBuffer();
        // read.frame views into bytes, so it is converted here while bytes is still alive.
        convertRawFrame(*read.frame, *buffer);
        frame.size = read.frame->size;
        frame.pixels = buffer;
        return true;
    }
    if (!startsAsPng(bytes))
        return false;
    // PNG bytes are copied into a shared string so the posted frame owns them after the run result
    // is gone.
    frame.png = std::make_shared<const std::string>(bytes);
    return true;
}

void LiveFeed::work(std::stop_token stop) {
    while (true) {
        Text serial;
        std::uint64_t generation = 0;
        bool png = false;
        {
            std::unique_lock lock(m_mutex);
            // The wait returns false only once a stop is requested, which ends the thread.
            if (!m_changed.wait(lock, stop,
                                [this] { return m_wanted && !m_inFlight && !m_serial.empty(); }))
                return;
            // Set before the lock is released, so the next loop waits instead of asking for a
            // second frame at once.
            m_inFlight = true;
            serial = m_serial;
            generation = m_generation;
            png = std::find(m_pngOnly.begin(), m_pngOnly.end(), serial) != m_pngOnly.end();
        }
        const RunResult result =
            m_runner.runHere(request::ScreenFrame{serial, png}, kFrameTimeLimit);
        LiveFrame frame;
        const bool shown = result.succeeded() && toFrame(result.output, png, frame);
        // The run worked but its raw bytes were no frame; a PNG that fails to read instead falls
        // through to the problem path.
        if (!shown && result.succeeded() && !png) {
            // Not a raw frame this program reads: PNG from now on, at once.
            const std::scoped_lock lock(m_mutex);
            m_pngOnly.push_back(serial);
            m_inFlight = false;
            continue;
        }
        if (shown) {
            m_window.post([this, serial, generation, frame = std::move(frame)] {
                {
                    const std::scoped_lock lock(m_mutex);
                    if (generation != m_generation || !m_wanted) {
                        // With a newer generation the flag belongs to the newer request and is
                        // left alone; with the feed merely off, this frame's slot is freed.
                        m_inFlight = generation == m_generation ? false : m_inFlight;
                        m_changed.notify_all();
                        return;
                    }
                }
                // The in-flight flag stays set until frameShown reports this frame painted.
                m_showFrame(serial, frame);
            });
            continue;
        }
        m_window.post([this, serial, generation, result] {
            {
                const std::scoped_lock lock(m_mutex);
                // A problem of an instance no longer followed is not shown.
                if (generation != m_generation)
                    return;
            }
            m_showProblem(serial, result);
        });
        // The next try after a pause, unless the feed goes or changes.
        {
            std::unique_lock lock(m_mutex);
            (void)m_changed.wait_for(lock, stop, kFrameRetryPause,
                                     [this, generation] { return generation != m_generation; });
            // After a follow the flag was already cleared there, so only an unchanged generation
            // clears it here.
            if (generation == m_generation)
                m_inFlight = false;
        }
    }
}

} // namespace tapdeck
