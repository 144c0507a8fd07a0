#include "search/PatternList.h"

std::vector<std::string> PreparePatternList(std::string patternList) {
    if (patternList.empty() || patternList.back() != ';') patternList += ';';

    std::vector<std::string> entries;
    std::string::size_type start = 0;
    for (auto end = patternList.find(';'); end != std::string::npos; end = patternList.find(';', start)) {
        entries.push_back(patternList.substr(start, end - start));
        start = end + 1;
    }
    entries.push_back(patternList.substr(start)); // what follows the last ";" (always empty)

    // Only one trailing empty entry goes: "*.wav;;" keeps one, which then fits names without an
    // extension.
    if (entries.size() >= 2 && entries.back().empty()) entries.pop_back();

    if (entries.size() >= 2) {
        for (std::string& entry : entries) {
            std::string bare;
            for (std::string::size_type i = 0; i < entry.size(); ++i) {
                if (entry.compare(i, 2, "*.") == 0) {
                    ++i;
                    continue;
                }
                bare += entry[i];
            }
            entry = std::move(bare);
        }
    } else if (entries.front().empty()) {
        entries.front() = "*.*";
    }
    return entries;
}
