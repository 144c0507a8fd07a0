#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

// An ordered list of strings: positions count from 1, duplicates are allowed, and entries are
// only ever appended. A search may hold a million paths, so the bytes are packed into large
// blocks and each entry costs only a pointer and a length beyond its own bytes.
class StringList {
public:
    class Iterator;

    StringList() = default;
    StringList(const StringList& other);
    StringList& operator=(const StringList& other);
    StringList(StringList&&) noexcept = default;
    StringList& operator=(StringList&&) noexcept = default;

    void Append(std::string_view text);

    std::size_t Count() const { return entries_.size(); }

    // The entry at `position`, counted from 1; an out-of-range position is a failure.
    std::string_view Item(std::size_t position) const;

    Iterator begin() const;
    Iterator end() const;

    // Bytes of memory that the list holds, its own bookkeeping included.
    std::size_t BytesHeld() const;

private:
    using Length = std::uint32_t;
    static std::string_view Read(const char* entry);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t blockUsed_ = 0;
    std::size_t bytesInBlocks_ = 0;
    std::deque<const char*> entries_; // each points at a length followed by the bytes
};

class StringList::Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const StringList* list, std::size_t index) : list_(list), index_(index) {}

    std::string_view operator*() const { return StringList::Read(list_->entries_[index_]); }
    Iterator& operator++() {
        ++index_;
        return *this;
    }
    Iterator operator++(int) {
        Iterator before = *this;
        ++index_;
        return before;
    }
    difference_type operator-(const Iterator& other) const {
        return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

private:
    const StringList* list_ = nullptr;
    std::size_t index_ = 0;
};
