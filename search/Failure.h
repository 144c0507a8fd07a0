#pragma once

#include <stdexcept>
#include <string>

namespace platform {
class UserInterface;
} // namespace platform

// The numeric codes of run-time failures, as the program shows them in "Error: " titles.
enum class FailureCode : int {
    InvalidArgument = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    Unexpected = 440,
};

// A run-time failure with a numeric code and a description for the user.
class RuntimeFailure : public std::runtime_error {
public:
    explicit RuntimeFailure(FailureCode code);
    RuntimeFailure(int code, const std::string& description);

    int Code() const { return code_; }

private:
    int code_;
};

struct FailureReport {
    int code = 0;
    std::string description;
};

// What the exception being handled means to the user; call it inside a catch block only.
FailureReport DescribeCurrentFailure();

// The message box for a caught failure: the error icon, the description as text, and
// "Error: " followed by the code as title.
void ShowFailure(platform::UserInterface& ui, const FailureReport& failure);

// Runs one step whose failure is ignored on purpose: the steps after it run all the same. Used
// where a failure of one step must not keep the next from running (the folder choice, the delete
// button, the cleanup of single files, the backup's steps).
template <typename Step>
void IgnoreFailure(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        // Ignored on purpose: see above.
    }
}
