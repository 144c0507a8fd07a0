#pragma once

#include <string>

// The events of a search, raised synchronously: a handler runs to its end before the search
// goes on. A handler reports a failure by throwing.
class cFindFilesEvents {
public:
    virtual ~cFindFilesEvents() = default;

    // A file was found: `sFileName` is its full path.
    virtual void GetFile(const std::string& sFileName) = 0;
    virtual void InitSearch() = 0;
    virtual void EndSearch() = 0;
};
