/*
 * Checks the ownership rules of CVedString by reading the header that lies in memory just before
 * its text. A string made from text starts with a count of 1, and copies share the block and move
 * that count. A negative count marks static storage, which copies and destructors must leave
 * alone. The last test repeats the copying from several threads at once.
 */
#include "interfaces/ved_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using VideoEdit::CVedString;
using VideoEdit::VedStringHeader;

// Steps back from the text by the header's size. The reference points into the string's own block,
// so it is valid only while some string still holds that block.
const VedStringHeader& HeaderOf(const CVedString& s) {
  return *reinterpret_cast<const VedStringHeader*>(
      reinterpret_cast<const char*>(s.Text()) - sizeof(VedStringHeader));
}

TEST(VedString, DefaultIsTheStaticEmptyString) {
  CVedString a;
  CVedString b;
  EXPECT_TRUE(a.IsStaticEmpty());
  EXPECT_EQ(a.Text(), b.Text());
  EXPECT_EQ(a.Text()[0], 0);
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(HeaderOf(a).count, -1);
  {
    CVedString c(a);
    CVedString d;
    d = a;
    EXPECT_EQ(HeaderOf(a).count, -1);
  }
  EXPECT_EQ(HeaderOf(a).count, -1);
}

TEST(VedString, FromTextMakesAGlobalBlockWithTheHeader) {
  const Platform::WChar text[] = VTEXT("EFFECT");
  CVedString s = CVedString::FromText(text, 6);
  ASSERT_FALSE(s.IsStaticEmpty());
  const VedStringHeader& header = HeaderOf(s);
  EXPECT_EQ(header.count, 1);
  EXPECT_EQ(header.unread, 0);
  EXPECT_EQ(header.length, 6);
  EXPECT_EQ(s.Length(), 6);
  EXPECT_EQ(std::memcmp(s.Text(), text, sizeof(text)), 0);  // with the zero
  // Fixed global memory: the header's address is the block's handle.
  EXPECT_GE(Platform::GlobalSize(const_cast<VedStringHeader*>(&header)),
            sizeof(VedStringHeader) + sizeof(text));
}

// A length of 0 with null text still allocates a block, while null text with length 3, or a
// negative length, falls back to the static empty string.
TEST(VedString, FromTextOfNothingIsAStringOfItsOwn) {
  CVedString s = CVedString::FromText(nullptr, 0);
  EXPECT_FALSE(s.IsStaticEmpty());
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Text()[0], 0);
  EXPECT_TRUE(CVedString::FromText(nullptr, 3).IsStaticEmpty());
  EXPECT_TRUE(CVedString::FromText(VTEXT("x"), -1).IsStaticEmpty());
}

TEST(VedString, CopiesAndAssignmentsCountReferences) {
  CVedString a = CVedString::FromText(VTEXT("abc"), 3);
  CVedString b = CVedString::FromText(VTEXT("de"), 2);
  const VedStringHeader& ha = HeaderOf(a);
  const VedStringHeader& hb = HeaderOf(b);
  {
    CVedString c(a);
    EXPECT_EQ(c.Text(), a.Text());
    EXPECT_EQ(ha.count, 2);
    c = b;  // drops a, takes b
    EXPECT_EQ(ha.count, 1);
    EXPECT_EQ(hb.count, 2);
    // Self-assignment must leave the count at 2, held by b and c.
    c = c;
    EXPECT_EQ(hb.count, 2);
    c = CVedString();
    EXPECT_EQ(hb.count, 1);
    EXPECT_TRUE(c.IsStaticEmpty());
    c = a;
    EXPECT_EQ(ha.count, 2);
  }
  EXPECT_EQ(ha.count, 1);
  EXPECT_EQ(hb.count, 1);
}

// A static string of another binary: negative count, never touched.
struct ForeignStatic {
  // The text must directly follow the header, as HeaderOf and the string expect.
  VedStringHeader header;
  Platform::WChar text[4];
};

TEST(VedString, ANegativeCountIsNeverDecrementedOrFreed) {
  // Copies of this object are only possible through assignment from a
  // string that already holds it; make one by copying raw bits.
  ForeignStatic foreign = {{-7, 0, 3}, {u'a', u'b', u'c', 0}};
  static_assert(sizeof(CVedString) == sizeof(Platform::WChar*));
  alignas(CVedString) unsigned char storage[sizeof(CVedString)];
  Platform::WChar* text = foreign.text;
  // Copying the pointer's bits runs no constructor, so the count stays at -7.
  std::memcpy(storage, &text, sizeof(text));
  auto* held = reinterpret_cast<CVedString*>(storage);
  {
    CVedString copy(*held);
    CVedString other;
    other = *held;
    EXPECT_EQ(copy.Length(), 3);
    EXPECT_FALSE(copy.IsStaticEmpty());
  }
  EXPECT_EQ(foreign.header.count, -7);
  held->~CVedString();
  EXPECT_EQ(foreign.header.count, -7);
}

TEST(VedString, CountsStayExactUnderConcurrentCopies) {
  CVedString shared = CVedString::FromText(VTEXT("shared"), 6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      // Each pass takes two references and drops both, 320000 pairs over 8 threads; one lost
      // update would leave a final count other than 1.
      for (int i = 0; i < 20000; ++i) {
        CVedString copy(shared);
        CVedString other;
        other = copy;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(HeaderOf(shared).count, 1);
}

}  // namespace
