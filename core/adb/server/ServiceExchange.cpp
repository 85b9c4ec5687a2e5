#include "core/adb/server/ServiceExchange.h"

#include "core/adb/server/ServerRequests.h"

#include <utility>

namespace tapdeck::adbserver {

namespace {

// Shell protocol 2's packet ids, as the device sends them.
constexpr char kStdout = 1;
constexpr char kStderr = 2;
constexpr char kExit = 3;
// No packet of adb's is longer; a larger length is no adb's answer.
constexpr std::uint32_t kLongestPacket = 1 << 20;

std::uint32_t littleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[std::size_t(i)]);
    return value;
}

void keepTail(std::string& kept, std::string_view bytes) {
    kept += bytes;
    if (kept.size() > kMostMessageBytes)
        kept.erase(0, kept.size() - kMostMessageBytes);
}

} // namespace

ServiceExchange::ServiceExchange(ServiceCall call, Sink output)
    : m_call(std::move(call)), m_output(std::move(output)),
      m_phase(m_call.serial.empty() ? Phase::ServiceStatus : Phase::TransportStatus) {
    queue(m_call.serial.empty() ? m_call.request : transportRequest(m_call.serial));
}

void ServiceExchange::queue(const std::string& request) {
    if (const auto framed = framedRequest(request))
        m_outgoing += *framed;
    else
        m_state = ExchangeState::Broken; // nothing four hex digits can announce
}

std::string ServiceExchange::takeOutgoing() {
    return std::exchange(m_outgoing, {});
}

void ServiceExchange::receive(std::string_view bytes) {
    if (finished())
        return;
    if (m_phase == Phase::Answer && m_call.answer == Answer::Stream && m_buffer.empty()) {
        deliver(bytes);
        return;
    }
    m_buffer += bytes;
    while (!finished() && step()) {
    }
}

void ServiceExchange::endOfStream() {
    if (finished())
        return;
    m_state = m_phase == Phase::Answer && m_call.answer == Answer::Stream ? ExchangeState::Completed
                                                                          : ExchangeState::Broken;
}

bool ServiceExchange::step() {
    switch (m_phase) {
    case Phase::TransportStatus:
    case Phase::ServiceStatus:
        return readStatus();
    case Phase::Answer:
        break;
    }
    switch (m_call.answer) {
    case Answer::Block:
        return readBlock();
    case Answer::ShellV2:
        return readShellPacket();
    case Answer::Stream:
        break;
    }
    deliver(std::exchange(m_buffer, {}));
    return false;
}

bool ServiceExchange::readStatus() {
    if (m_buffer.size() < 4)
        return false;
    const std::string_view status = std::string_view(m_buffer).substr(0, 4);
    if (status == "OKAY") {
        m_buffer.erase(0, 4);
        if (m_phase == Phase::TransportStatus) {
            m_phase = Phase::ServiceStatus;
            queue(m_call.request);
        } else {
            m_phase = Phase::Answer;
        }
        return true;
    }
    if (status != "FAIL") {
        m_state = ExchangeState::Broken;
        return false;
    }
    if (m_buffer.size() < 8)
        return false;
    const auto length = hex4(std::string_view(m_buffer).substr(4, 4));
    if (!length) {
        m_state = ExchangeState::Broken;
        return false;
    }
    if (m_buffer.size() < 8 + std::size_t(*length))
        return false;
    m_failMessage = m_buffer.substr(8, std::min<std::size_t>(*length, kMostMessageBytes));
    m_buffer.clear();
    m_state = ExchangeState::Refused;
    return false;
}

bool ServiceExchange::readBlock() {
    if (m_buffer.size() < 4)
        return false;
    const auto length = hex4(std::string_view(m_buffer).substr(0, 4));
    if (!length) {
        m_state = ExchangeState::Broken;
        return false;
    }
    if (m_buffer.size() < 4 + std::size_t(*length))
        return false;
    deliver(std::string_view(m_buffer).substr(4, *length));
    if (!finished())
        m_state = ExchangeState::Completed;
    m_buffer.clear();
    return false;
}

bool ServiceExchange::readShellPacket() {
    if (m_buffer.size() < 5)
        return false;
    const char id = m_buffer[0];
    const std::uint32_t length = littleEndian32(std::string_view(m_buffer).substr(1, 4));
    if (length > kLongestPacket || (id != kStdout && id != kStderr && id != kExit)) {
        m_state = ExchangeState::Broken;
        return false;
    }
    if (m_buffer.size() < 5 + std::size_t(length))
        return false;
    const std::string_view data = std::string_view(m_buffer).substr(5, length);
    if (id == kStdout) {
        deliver(data);
    } else if (id == kStderr) {
        keepTail(m_errorOutput, data);
    } else {
        if (data.size() != 1) {
            m_state = ExchangeState::Broken;
            return false;
        }
        m_exitStatus = static_cast<unsigned char>(data[0]);
        m_state = ExchangeState::Completed;
    }
    m_buffer.erase(0, 5 + std::size_t(length));
    return true;
}

void ServiceExchange::deliver(std::string_view bytes) {
    if (!bytes.empty() && m_output && !m_output(bytes))
        m_state = ExchangeState::Stopped;
}

} // namespace tapdeck::adbserver
