#pragma once

#include <windows.h>

#include <utility>

namespace platform {

// A GDI object (a font, a bitmap, a brush) that the program made, deleted at the end of its scope.
template <typename Kind>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Kind object) : object_(object) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    Kind Get() const { return object_; }
    // Deletes the object held and holds `object` instead.
    void Reset(Kind object = nullptr) {
        if (object_ != nullptr) ::DeleteObject(object_);
        object_ = object;
    }

private:
    Kind object_ = nullptr;
};

} // namespace platform
