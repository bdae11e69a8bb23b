// Internal to import: the stack of the import's work frames, which grows by blocks so that a
// deep stack never moves its frames.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// A stack that grows by blocks of its own instead of moving everything into a block twice the
// size, so a stack a million frames deep copies no frame and touches no memory that it gives
// up again. The first block grows from a few elements (moving them), so that shallow stacks
// stay small; an element of any later block never moves.
template <class T>
class VELXMLBlockStack {
public:
    static constexpr std::size_t kBlock = 512;

    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    T& back() noexcept { return blocks_[(size_ - 1) / kBlock].back(); }
    // On bad_alloc nothing changes.
    void push_back(T&& value) {
        const std::size_t block = size_ / kBlock;
        if (block == blocks_.size()) {
            std::vector<T> fresh;
            fresh.reserve(block == 0 ? 8 : kBlock);
            blocks_.push_back(std::move(fresh));
        }
        std::vector<T>& target = blocks_[block];
        if (target.size() == target.capacity()) {
            target.reserve(target.capacity() * 2 < kBlock ? target.capacity() * 2 : kBlock);
        }
        target.push_back(std::move(value));
        ++size_;
    }
    void pop_back() noexcept {
        blocks_[(size_ - 1) / kBlock].pop_back();
        --size_;
    }

private:
    std::vector<std::vector<T>> blocks_;  // all full but the last in use; emptied ones kept
    std::size_t size_ = 0;
};
