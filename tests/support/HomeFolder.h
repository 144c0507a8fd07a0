#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

// HOME set to another folder for the time of one test (POSIX), as it was afterwards.
class HomeFolder {
public:
    explicit HomeFolder(const std::string& path) {
        if (const char* home = std::getenv("HOME")) old_ = home;
        ::setenv("HOME", path.c_str(), 1);
    }
    ~HomeFolder() {
        if (old_) {
            ::setenv("HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace testing_support
