#pragma once
// Holds one reference to a COM object and releases it when done.

#include <unknwn.h>
#include <utility>

namespace tapdeck::win32 {

template <typename Interface> class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    // Takes over a reference the caller already holds.
    static ComRef adopt(Interface* object) {
        ComRef result;
        result.m_object = object;
        return result;
    }

    void reset() {
        if (m_object)
            std::exchange(m_object, nullptr)->Release();
    }

    // Where a call that hands out a new reference puts it.
    Interface** put() {
        reset();
        return &m_object;
    }

    // The same object seen through Other; empty when it has no such side.
    template <typename Other> [[nodiscard]] ComRef<Other> query() const {
        ComRef<Other> result;
        if (m_object)
            m_object->QueryInterface(__uuidof(Other), reinterpret_cast<void**>(result.put()));
        return result;
    }

    [[nodiscard]] Interface* get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    Interface* m_object = nullptr;
};

} // namespace tapdeck::win32
