// The program's text table: every entry 0..124 deciphers into the one
// shared buffer, numbers outside give no text, and the words are not kept
// in plain text in the program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "converter/engine/TextTable.h"
#include "converter/engine/TextTableKey.h"

namespace trelvix {
namespace {

TEST(TextTableTest, EveryEntryDeciphersIntoTheSharedBuffer) {
  const char* buffer = LoadText(0);
  ASSERT_NE(buffer, nullptr);
  for (int n = 0; n < 125; ++n) {
    const char* text = LoadText(n);
    ASSERT_EQ(text, buffer) << n;
    const size_t length = std::strlen(text);
    EXPECT_LT(length, size_t(kTextBufferSize)) << n;
    for (size_t i = 0; i < length; ++i) EXPECT_GE(static_cast<unsigned char>(text[i]), 0x20) << n;
  }
  // Every entry a window or message uses has its words.
  for (int n : {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 13, 16, 17, 18,  19,  20,  21,  22,  23,  24,  25,
                26, 27, 30, 31, 32, 33, 35, 38, 39, 49, 50, 51, 52, 53, 54,  55,  56,  57,  58,  59,  60,  61,
                62, 63, 64, 65, 66, 67, 68, 69, 71, 72, 73, 74, 78, 79, 81,  82,  85,  86,  87,  88,  107, 108,
                109, 110, 111, 112, 113, 114, 118, 119, 120, 121, 122, 123, 124})
    EXPECT_STRNE(LoadText(n), "") << n;
  EXPECT_STREQ(LoadText(texts::kFirstStatusName + 4), "Done");
  EXPECT_STREQ(LoadText(texts::kProgressPrefix), "Progress: ");
}

TEST(TextTableTest, NumbersOutsideTheTableGiveNoText) {
  EXPECT_EQ(LoadText(125), nullptr);
  EXPECT_EQ(LoadText(1000), nullptr);
  EXPECT_EQ(LoadText(-1), nullptr);
}

TEST(TextTableTest, TheWordsAreNotInTheProgramInPlainText) {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  ASSERT_GT(program.size(), 0u);
  for (int n : {58, 111, 123}) {
    const std::string words = LoadText(n);
    ASSERT_GT(words.size(), 20u) << n;
    EXPECT_EQ(program.find(words), std::string::npos) << n << ": " << words;
  }
}

}  // namespace
}  // namespace trelvix
