/*
 * Stores each appended string as a 32-bit length followed by its bytes, packed into a chain of
 * growing heap blocks, and keeps one pointer per entry in a deque so that Item and the iterator
 * reach any entry at once. Appending never moves bytes already written, so those pointers stay
 * valid. A copy re-appends every entry into fresh blocks, while a move takes the blocks along with
 * the pointers into them.
 */
#include "search/StringList.h"

#include "search/Failure.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kFirstBlockSize = 4 * 1024;
constexpr std::size_t kLargestBlockSize = 1024 * 1024;
} // namespace

StringList::StringList(const StringList& other) {
    for (std::string_view text : other) Append(text);
}

StringList& StringList::operator=(const StringList& other) {
    if (this != &other) {
        StringList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void StringList::Append(std::string_view text) {
    const std::size_t needed = sizeof(Length) + text.size();
    // When the entry would run past the current block a new one starts, and the old block's tail
    // stays unused.
    if (blocks_.empty() || blockUsed_ + needed > blockSize_) {
        // Blocks grow with the list, so a short list stays small and a long one wastes at most
        // the unused end of each block.
        const std::size_t next = blocks_.empty() ? kFirstBlockSize : std::min(blockSize_ * 2, kLargestBlockSize);
        // An entry larger than the next size gets a block of its own length: after a 3 MB entry
        // the next block is min(6 MB, 1 MB) = 1 MB.
        blockSize_ = std::max(next, needed);
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        bytesInBlocks_ += blockSize_;
        blockUsed_ = 0;
    }
    char* entry = blocks_.back().get() + blockUsed_;
    const auto length = static_cast<Length>(text.size());
    // Entries are packed without alignment, so the length is copied in and out bytewise.
    std::memcpy(entry, &length, sizeof length);
    if (!text.empty()) std::memcpy(entry + sizeof length, text.data(), text.size());
    blockUsed_ += needed;
    entries_.push_back(entry);
}

std::string_view StringList::Item(std::size_t position) const {
    // Positions count from 1, so position 0 fails as well.
    if (position < 1 || position > entries_.size()) throw RuntimeFailure(FailureCode::SubscriptOutOfRange);
    return Read(entries_[position - 1]);
}

std::string_view StringList::Read(const char* entry) {
    Length length = 0;
    std::memcpy(&length, entry, sizeof length);
    return {entry + sizeof length, length};
}

StringList::Iterator StringList::begin() const { return {this, 0}; }
StringList::Iterator StringList::end() const { return {this, entries_.size()}; }

std::size_t StringList::BytesHeld() const {
    // A deque keeps its pointers in blocks of 512 bytes, plus a map of those blocks.
    const std::size_t pointersPerBlock = 512 / sizeof(const char*);
    // With 8-byte pointers a 512-byte block holds 64, so 100 entries count 100 / 64 + 1 = 2
    // blocks.
    const std::size_t dequeBlocks = entries_.size() / pointersPerBlock + 1;
    return sizeof(*this) + bytesInBlocks_ + blocks_.capacity() * sizeof(blocks_[0]) +
           dequeBlocks * (512 + sizeof(void*));
}
