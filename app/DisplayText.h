#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace app {

// The logic's UTF-8 text as the toolkit shows it.
inline QString ToText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A path typed or chosen in the window, as the logic takes it.
inline std::string ToPath(const QString& text) { return text.toStdString(); }

} // namespace app
