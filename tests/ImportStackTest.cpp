// The import's work stack: a stack of blocks whose elements never move while it grows.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "VELXMLServicesImportStack.h"

namespace {

// The work stack of nested conversions: elements past the first block keep their place while
// the stack grows, and popping back across a block and growing again reuses it.
TEST(ImportBlockStack, ElementsStayInPlaceAcrossBlocks) {
    using Stack = VELXMLBlockStack<std::string>;
    const std::size_t count = 3 * Stack::kBlock + 7;
    Stack stack;
    EXPECT_TRUE(stack.empty());
    std::vector<const std::string*> places;
    for (std::size_t i = 0; i < count; ++i) {
        stack.push_back(std::to_string(i) + std::string(20, 'x'));
        ASSERT_EQ(stack.size(), i + 1);
        ASSERT_EQ(stack.back(), std::to_string(i) + std::string(20, 'x'));
        places.push_back(&stack.back());
    }
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t i = count; i-- > Stack::kBlock - 3;) {
            ASSERT_EQ(&stack.back(), places[i]) << i;  // never moved since its push
            ASSERT_EQ(stack.back(), std::to_string(i) + std::string(20, 'x'));
            stack.pop_back();
        }
        for (std::size_t i = Stack::kBlock - 3; i < count; ++i) {
            stack.push_back(std::to_string(i) + std::string(20, 'x'));
            places[i] = &stack.back();
        }
    }
    for (std::size_t i = count; i-- > 0;) {
        ASSERT_EQ(stack.back(), std::to_string(i) + std::string(20, 'x'));
        stack.pop_back();
    }
    EXPECT_TRUE(stack.empty());
}

}  // namespace
