#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which listed files a search reports by their names: the prepared pattern list and the name looked
// for, their small-letter forms made once. The walk and the threads that read ahead of it judge
// names by the same rule; a search started inside a running one brings a new rule.
class FileNameRule {
public:
    FileNameRule(std::vector<std::string> patterns, const std::string& fileName, std::int32_t findOption);

    // Whether the name fits the patterns; with one pattern, the listing has applied it.
    bool FitsPatterns(const std::string& name) const;
    // Whether the name's base (all before its last dot, in small letters) contains the name looked
    // for (find option 1), or equals it with blanks trimmed from both.
    bool MatchFileName(const std::string& name) const;
    bool Fits(const std::string& name) const { return FitsPatterns(name) && MatchFileName(name); }

    // The one pattern that a second listing of each folder applies to its files, by the system's
    // listing rules; none when the folder's whole listing serves ("*", "*.*" or several patterns).
    const std::optional<std::string>& FilePattern() const { return filePattern_; }

private:
    std::vector<std::string> lowerPatterns_;
    std::optional<std::string> filePattern_;
    std::string lowerFileName_;
    std::int32_t findOption_;
};
