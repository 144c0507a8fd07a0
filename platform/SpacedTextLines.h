#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Breaks `text` into lines no wider than `width`, as the windows' texts were written to show:
// every space takes its width, and a run of spaces between two sentences pushes the next one onto
// a new line unless the whole of it still fits on the current line. The spaces that run past the
// end of a line indent the sentence below, unless it would then not fit; the texts were spaced for
// another font, so their sentences, not their exact columns, are what is kept. Words are never
// split unless one is wider than a line. `measure` gives the width of a line as it would be drawn:
// summing the rounded widths of its pieces drifts by a pixel or more on a long run of spaces.
// Each toolkit measures in its own text type (UTF-16 both for Qt and for Win32).
template <typename Char>
std::vector<std::basic_string<Char>> BreakSpacedText(
    const std::basic_string<Char>& text, int width, const std::function<int(const std::basic_string<Char>&)>& measure) {
    using String = std::basic_string<Char>;
    using Size = typename String::size_type;
    constexpr Char kSpace = Char(' ');
    const String twoSpaces(2, kSpace);

    auto fits = [&](const String& line) { return measure(line) <= width; };
    auto trimmed = [&](const String& piece) {
        const Size first = piece.find_first_not_of(kSpace);
        if (first == String::npos) return String();
        return piece.substr(first, piece.find_last_not_of(kSpace) - first + 1);
    };
    auto sentenceAt = [&](Size from) {
        const Size end = text.find(twoSpaces, from);
        return trimmed(text.substr(from, (end == String::npos ? text.size() : end) - from));
    };
    std::vector<String> lines;
    String line;
    // Ends the line; the spaces that did not fit on it indent the next sentence, unless the
    // sentence would then no longer fit on its line.
    auto breakBefore = [&](Size sentenceStart, Size overflowingSpaces) {
        lines.push_back(line);
        const String indent(overflowingSpaces, kSpace);
        line = fits(indent + sentenceAt(sentenceStart)) ? indent : String();
    };

    for (Size at = 0; at < text.size();) {
        if (text[at] == kSpace) {
            Size runEnd = at;
            while (runEnd < text.size() && text[runEnd] == kSpace) ++runEnd;
            const String run(runEnd - at, kSpace);
            const bool betweenSentences = !trimmed(line).empty() && run.size() >= 2;
            if (betweenSentences && !fits(line + run + sentenceAt(runEnd))) {
                // The run pushes the next sentence onto a new line.
                Size onThisLine = 0;
                while (onThisLine < run.size() && fits(line + String(onThisLine + 1, kSpace))) ++onThisLine;
                breakBefore(runEnd, run.size() - onThisLine);
            } else {
                // Spaces fill the line one by one; at its end the rest of the run goes on below.
                for (Size i = 0; i < run.size(); ++i) {
                    if (!line.empty() && !fits(line + kSpace)) {
                        if (!trimmed(line).empty() && run.size() == 1) {
                            lines.push_back(line); // a single space at the end of a line is a plain break
                            line.clear();
                        } else {
                            breakBefore(runEnd, run.size() - i);
                        }
                        break;
                    }
                    line += kSpace;
                }
            }
            at = runEnd;
            continue;
        }
        Size end = at;
        while (end < text.size() && text[end] != kSpace) ++end;
        String word = text.substr(at, end - at);
        at = end;
        if (!line.empty() && !fits(line + word)) {
            lines.push_back(line);
            line.clear();
        }
        // A word wider than a whole line is cut where the line ends.
        while (!fits(line + word) && word.size() > 1) {
            Size keep = 1;
            while (keep < word.size() && fits(line + word.substr(0, keep + 1))) ++keep;
            lines.push_back(line + word.substr(0, keep));
            line.clear();
            word = word.substr(keep);
        }
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace platform
