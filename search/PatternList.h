#pragma once

#include <string>
#include <vector>

// Turns a list such as "*.wav;*.h2;*.hdp;*.cue" into what the folder walk matches against:
// either one wildcard pattern that the listing applies ("*.wav"; "*.*" for an empty list), or
// two or more bare extensions ("wav", "h2", ...) compared with each file's extension as written,
// without the wildcard rules: "*.wa?;*.h2" finds only ".h2" files.
std::vector<std::string> PreparePatternList(std::string patternList);
