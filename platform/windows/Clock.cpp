#include "platform/Clock.h"

#include "platform/windows/WideText.h"

namespace platform {

std::uint32_t TickCount() { return ::GetTickCount(); }

std::string TimeOfDayText() {
    wchar_t text[128] = {};
    // No time given: the current local time, in the user's own format.
    if (::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text, static_cast<int>(std::size(text))) == 0)
        return {};
    return ToUtf8(text);
}

} // namespace platform
