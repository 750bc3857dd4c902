/*
 * Checks the parameter table's save and its two loaders against project trees built in memory. A
 * test fills the table through ReplaceParamTable and SetEntry, or a tree through AddParam and
 * AddValue, runs a save or load, and compares names, type codes and blocks. The fixture's Load and
 * Save work on its own table and tree and probe paramLock after the call; tests that need a second
 * tree call LoadVia or SaveTo directly. TearDown counts what the fixture's tree still has handed
 * out, so a local tree has to be checked in the test itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "params_test_support.h"

namespace qvx::test {
namespace {

using namespace std::chrono_literals;
using Platform::WString;
using QvxHost::ProjectNode;
using QvxHost::ProjectTree;
using VideoEdit::ParamTable;
using VideoEdit::Result;

const WString kParam = VTEXT("EFFECTPARAM");

// Byte i is first + 37 * i cut to eight bits, so Sequence(16, 200) starts 200, 237, 18. As 37 is
// odd, no value repeats within 256 bytes, and a swapped or shifted byte cannot go unnoticed.
Bytes Sequence(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + 37 * i);
  return b;
}

// Every test ends with nothing handed out still held and the lock free.
class ParamsTest : public ::testing::Test {
 protected:
  // Finish comes last because the lock check above still needs the probe. When it reports false,
  // the table is abandoned just as it is after a lock left held.
  void TearDown() override {
    ExpectLockFree();
    EXPECT_EQ(tree_.LiveNodes(), 0);
    EXPECT_EQ(tree_.LiveStrings(), 0u);
    EXPECT_EQ(tree_.BstrOverwrites(), 0u);
    if (!probe_.Finish()) table_.Abandon();
  }

  void ExpectLockFree() {
    // The time limit turns a lock left held into a failure instead of a test that hangs. The
    // failure is not fatal, so the rest of the test still runs.
    if (!probe_.TakenWithin(&table_->paramLock, 10s)) {
      ADD_FAILURE() << "paramLock left held";
      table_.Abandon();
    }
  }

  // The node must belong to tree_, since that is the tree handed to the loader. The lock is
  // checked before the result is returned, so failing loads are covered as well.
  Result Load(Via via, ProjectNode* node) {
    const Result r = LoadVia(via, table_.get(), tree_, node);
    ExpectLockFree();
    return r;
  }
  Result Save(ProjectNode* node) {
    const Result r = SaveTo(table_.get(), tree_, node);
    ExpectLockFree();
    return r;
  }

  // A table of one entry to show that a load left it alone.
  void MarkTable() {
    // The name and bytes occur in no tree that these tests load, so finding them later proves the
    // old table is still there. An ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE(VideoEdit::ReplaceParamTable(table_.get(), 1));
    SetEntry(table_.get(), 0, VTEXT("kept"), 3, {9, 8, 7, 6});
  }
  void ExpectMarked() {
    // Fatal, because entry 0 may be read only once the table is known to have one.
    ASSERT_EQ(table_->paramCount, 1u);
    EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("kept"));
    EXPECT_EQ(table_->paramTypes[0], 3);
    EXPECT_EQ(BlockOf(table_.get(), 0), (Bytes{9, 8, 7, 6}));
  }

  ProjectNode& Root() { return tree_.Root(); }

  // Members are destroyed in reverse order, so the probe goes before the table whose lock it
  // tries.
  TableHolder table_;
  ProjectTree tree_;
  LockProbe probe_;
};

// Each TEST_P on this class runs once per loader, with GetParam telling which. Where the loaders
// differ, the test branches on it.
class LoadTest : public ParamsTest,
                 public ::testing::WithParamInterface<Via> {};

INSTANTIATE_TEST_SUITE_P(BothLoaders, LoadTest,
                         ::testing::Values(Via::kSerialize, Via::kSerialize2),
                         [](const ::testing::TestParamInfo<Via>& p) {
                           // Puts the loader's name into the test's name, so a failure shows which
                           // of the two broke.
                           return std::string(ViaName(p.param));
                         });

TEST_F(ParamsTest, NoNodeIsRefused) {
  // These go straight to the functions because the fixture's helpers need a node to work with.
  // Save answers a missing node with another code than the loaders do.
  EXPECT_EQ(VideoEdit::SaveParamTable(table_.get(), nullptr),
            VideoEdit::VED_E_INVALIDARG);
  EXPECT_EQ(VideoEdit::LoadParamTable(table_.get(), nullptr),
            VideoEdit::VED_E_UNSUPPORTED);
  EXPECT_EQ(VideoEdit::LoadParamTable2(table_.get(), nullptr),
            VideoEdit::VED_E_UNSUPPORTED);
}

TEST_P(LoadTest, EmptyTableWritesABareNodeThatReadsBackEmpty) {
  EXPECT_EQ(table_->paramCount, 0u);
  EXPECT_EQ(table_->paramNames, nullptr);
  // An empty table still writes its parameter node, but without a count attribute and not with a
  // count of 0.
  ASSERT_EQ(Save(&Root()), 0);
  ASSERT_EQ(Root().ChildCount(), 1u);
  const ProjectNode* param = Root().Child(0);
  EXPECT_EQ(param->Name(), kParam);
  EXPECT_TRUE(param->Attributes().empty());
  EXPECT_EQ(param->ChildCount(), 0u);
  // A node without a count is no error: the load returns 0 and leaves the table alone, here still
  // empty.
  EXPECT_EQ(Load(GetParam(), &Root()), 0);
  EXPECT_EQ(table_->paramCount, 0u);
  EXPECT_EQ(table_->paramNames, nullptr);
}

TEST_P(LoadTest, EveryCodeRoundTrips) {
  struct Entry {
    const char* name;
    int32_t code;
    Bytes bytes;
  };
  // Codes 1 to 4 take blocks of 12, 16, 4 and 104 bytes. The later entries have no block, either
  // because their code has none (7, -5, 0) or because none was set ("nothing", code 2), and both
  // kinds must come back without one.
  const std::vector<Entry> entries = {
      {"position", 1, Sequence(12, 1)},
      {"colour", 2, Sequence(16, 200)},
      {"amount", 3, {0x01, 0x02, 0x0A, 0xFF}},
      {"motion", 4, Sequence(104, 0xF0)},  // the leading 8 bytes included
      {"flag", 7, {}},
      {"nothing", 2, {}},
      {"negative", -5, {}},
      {"", 0, {}},
  };
  ASSERT_TRUE(VideoEdit::ReplaceParamTable(
      table_.get(), static_cast<uint32_t>(entries.size())));
  for (uint32_t i = 0; i < entries.size(); ++i) {
    SetEntry(table_.get(), i, Ascii(entries[i].name), entries[i].code,
             entries[i].bytes);
  }
  ASSERT_EQ(Save(&Root()), 0);

  // Loading into a second, fresh table keeps entries of the source table from passing as loaded
  // ones.
  TableHolder loaded;
  ASSERT_EQ(LoadVia(GetParam(), loaded.get(), tree_, &Root()), 0);
  ASSERT_EQ(loaded->paramCount, entries.size());
  for (uint32_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(NameOf(loaded.get(), i), Ascii(entries[i].name));
    EXPECT_EQ(loaded->paramTypes[i], entries[i].code);
    EXPECT_EQ(BlockOf(loaded.get(), i), entries[i].bytes);
  }
  // And the loaded table writes the same tree again.
  ProjectTree again;
  ASSERT_EQ(SaveTo(loaded.get(), again, &again.Root()), 0);
  std::string first, second;
  // A lambda cannot name itself in its own initializer, so it receives itself as an argument to
  // recurse. The return type has to be written out, because the recursive call needs it before it
  // could be deduced.
  auto flatten = [](const ProjectNode& node, std::string* out,
                    auto& self) -> void {
    *out += Platform::Utf16ToUtf8(node.Name()) + "{";
    for (const auto& a : node.Attributes()) {
      *out += Platform::Utf16ToUtf8(a.name) + "=" +
              Platform::Utf16ToUtf8(a.value) + ";";
    }
    for (size_t i = 0; i < node.ChildCount(); ++i)
      self(*node.Child(i), out, self);
    *out += "}";
  };
  flatten(Root(), &first, flatten);
  flatten(again.Root(), &second, flatten);
  EXPECT_EQ(first, second);
  EXPECT_EQ(again.LiveNodes(), 0);
  EXPECT_EQ(again.LiveStrings(), 0u);
}

TEST_F(ParamsTest, SaveWritesTheNamesAndUpperCaseHex) {
  // One entry for each code with a block, and a last one whose code has none.
  ASSERT_TRUE(VideoEdit::ReplaceParamTable(table_.get(), 5));
  SetEntry(table_.get(), 0, VTEXT("a"), 3, {0x01, 0x02, 0x0A, 0xFF});
  SetEntry(table_.get(), 1, VTEXT("b"), 1, Sequence(12, 0xAB));
  SetEntry(table_.get(), 2, VTEXT("c"), 2, Sequence(16, 0x0C));
  SetEntry(table_.get(), 3, VTEXT("d"), 4, Sequence(104, 0x5E));
  SetEntry(table_.get(), 4, VTEXT("e"), 7, {});
  ASSERT_EQ(Save(&Root()), 0);
  ASSERT_EQ(Root().ChildCount(), 1u);
  const ProjectNode* param = Root().Child(0);
  ASSERT_EQ(param->Attributes().size(), 1u);
  EXPECT_EQ(*param->FindAttribute(VTEXT("EFFECTPARAMNUMBER")), VTEXT("5"));
  ASSERT_EQ(param->ChildCount(), 5u);

  const ProjectNode* a = param->Child(0);
  EXPECT_EQ(a->Name(), VTEXT("EFFECTPARAMVALUE"));
  ASSERT_EQ(a->Attributes().size(), 3u);
  // The order of the attributes is checked too: name, type, data.
  EXPECT_EQ(a->Attributes()[0].name, VTEXT("EFFECTPARAMNAME"));
  EXPECT_EQ(a->Attributes()[0].value, VTEXT("a"));
  EXPECT_EQ(a->Attributes()[1].name, VTEXT("EFFECTPARAMDATATYPE"));
  EXPECT_EQ(a->Attributes()[1].value, VTEXT("3"));
  EXPECT_EQ(a->Attributes()[2].name, VTEXT("EFFECTPARAMDATA"));
  // Each byte gives two digits with leading zeros kept: 0x01 is "01" and 0x0A is "0A".
  EXPECT_EQ(a->Attributes()[2].value, VTEXT("01020AFF"));

  // Digits worked out here: two per byte, high half first, upper case.
  auto hex = [](const Bytes& bytes) {
    const char* digits = "0123456789ABCDEF";
    WString s;
    for (uint8_t b : bytes) {
      s.push_back(static_cast<Platform::WChar>(digits[b >> 4]));
      s.push_back(static_cast<Platform::WChar>(digits[b & 15]));
    }
    return s;
  };
  // Two digits per byte for blocks of 12, 16 and 104 bytes. Child 0 was checked above, so the loop
  // starts at 1 and looks up sizes[i - 1].
  const size_t sizes[] = {24, 32, 208};
  for (size_t i = 1; i <= 3; ++i) {
    const WString* data =
        param->Child(i)->FindAttribute(VTEXT("EFFECTPARAMDATA"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size(), sizes[i - 1]);
    EXPECT_EQ(*data, hex(BlockOf(table_.get(), static_cast<uint32_t>(i))));
  }
  // An entry without a block gets no data attribute, not an empty one, while its type code is
  // still written.
  EXPECT_EQ(param->Child(4)->FindAttribute(VTEXT("EFFECTPARAMDATA")), nullptr);
  EXPECT_EQ(*param->Child(4)->FindAttribute(VTEXT("EFFECTPARAMDATATYPE")),
            VTEXT("7"));
}

TEST_F(ParamsTest, SaveLeavesTheTableAsItWas) {
  MarkTable();
  // A save adds a parameter node and never replaces an earlier one. Reading such a tree gives the
  // newest save, because the last usable node wins.
  ASSERT_EQ(Save(&Root()), 0);
  ASSERT_EQ(Save(&Root()), 0);
  EXPECT_EQ(Root().ChildCount(), 2u);  // one node per save, after the others
  ExpectMarked();
}

TEST_P(LoadTest, HexReadsEitherCaseAndOtherUnitsCountZero) {
  struct Case {
    int32_t code;
    const char* text;
    Bytes expected;
  };
  // Digits are taken in pairs, and a unit that is no hex digit counts as zero in its place. "zz--
  // 1x!" splits into zz, --, space and 1, x and !, which gives 00 00 01 00.
  const std::vector<Case> cases = {
      {3, "01020aff", {0x01, 0x02, 0x0A, 0xFF}},
      {3, "01020AfF", {0x01, 0x02, 0x0A, 0xFF}},
      {3, "1G2H3I4J", {0x10, 0x20, 0x30, 0x40}},
      {3, "zz-- 1x!", {0x00, 0x00, 0x01, 0x00}},
      // Shorter than the block: the rest is zero; an odd last unit is not
      // half a byte.
      {3, "AB", {0xAB, 0, 0, 0}},
      {3, "ABC", {0xAB, 0, 0, 0}},
      {2, "c0ffee", {0xC0, 0xFF, 0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Longer than the block: the extra digits are dropped.
      {3, "0102030405060708", {1, 2, 3, 4}},
  };
  // Must equal the number of cases: values beyond the count are not read. The check of paramCount
  // after the load catches a case added without changing this.
  ProjectNode* param = AddParam(&Root(), VTEXT("8"));
  for (const Case& c : cases) {
    AddValue(param, VTEXT("v"), QvxHost::DecimalText(c.code).c_str(),
             Ascii(c.text).c_str());
  }
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, cases.size());
  for (uint32_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(table_->paramTypes[i], cases[i].code);
    EXPECT_EQ(BlockOf(table_.get(), i), cases[i].expected);
  }
}

TEST_P(LoadTest, MotionKeepsAllItsBytes) {
  // The text is written in lower case here, so the long block also passes through the reading of
  // lower-case digits.
  const Bytes stored = Sequence(104, 0x77);
  WString text;
  const char* digits = "0123456789abcdef";
  for (uint8_t b : stored) {
    text.push_back(static_cast<Platform::WChar>(digits[b >> 4]));
    text.push_back(static_cast<Platform::WChar>(digits[b & 15]));
  }
  AddValue(AddParam(&Root(), VTEXT("1")), VTEXT("m"), VTEXT("4"), text.c_str());
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 1u);
  EXPECT_EQ(BlockOf(table_.get(), 0), stored);
  // The leading slot holds the first 8 stored bytes, the fields the rest.
  const auto* motion =
      static_cast<const VideoEdit::VedEffectMotion*>(table_->paramData[0]);
  // The stored bytes begin with the leading slot, so the fields start at byte 8 of the text's data
  // and not at byte 0.
  EXPECT_EQ(Bytes(motion->LeadingSlot(), motion->LeadingSlot() + 8),
            Bytes(stored.begin(), stored.begin() + 8));
  int32_t field0;
  // Copies bytes 8 to 11 in the machine's own byte order, without relying on the buffer's
  // alignment. From 0x77 they are 9F C4 E9 0E, so a little-endian machine reads 0x0EE9C49F.
  std::memcpy(&field0, stored.data() + 8, 4);
  EXPECT_EQ(motion->Field(0), field0);
}

TEST_P(LoadTest, MissingOrEmptyDataGivesNoBlock) {
  // Four ways to end up without a block: no attribute, empty text, a code that has no block, and
  // code 0. The data given with the last two is ignored.
  ProjectNode* param = AddParam(&Root(), VTEXT("4"));
  AddValue(param, VTEXT("none"), VTEXT("3"), nullptr);
  AddValue(param, VTEXT("empty"), VTEXT("1"), VTEXT(""));
  AddValue(param, VTEXT("other code"), VTEXT("7"), VTEXT("01020304"));
  AddValue(param, VTEXT("code zero"), VTEXT("0"), VTEXT("01020304"));
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(table_->paramData[i], nullptr);
  EXPECT_EQ(table_->paramTypes[2], 7);
  // A later save writes no data for them.
  ProjectTree out;
  // Saving into a separate tree keeps the source nodes in Root out of the way, so child 0 is
  // surely the saved one.
  ASSERT_EQ(SaveTo(table_.get(), out, &out.Root()), 0);
  const ProjectNode* saved = out.Root().Child(0);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(saved->Child(i)->FindAttribute(VTEXT("EFFECTPARAMDATA")),
              nullptr);
  }
}

TEST_P(LoadTest, CountIsReadAsDecimalText) {
  struct Case {
    const char* count;  // null: no attribute
    int expected;       // 0: the table stays as it was
  };
  // Leading blanks and one sign are accepted, then digits up to the first other character, so
  // "3abc" is 3. In "- 3" the blank after the sign ends the number before any digit, which gives
  // 0. Zero, negative and unreadable counts all leave the table as it was.
  const Case cases[] = {
      {"3", 3},    {"   3", 3},  {"\t 3", 3}, {"3abc", 3}, {"+3", 3},
      {"03", 3},   {"0", 0},     {"-2", 0},   {"", 0},     {"abc", 0},
      {"  -0", 0}, {nullptr, 0}, {"- 3", 0},  {"x3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count == nullptr ? "(missing)" : c.count);
    // A new tree for each case: in a shared one, a usable node of an earlier case would still be
    // found and hide that the current count is unusable.
    ProjectTree tree;
    const WString count = c.count == nullptr ? WString() : Ascii(c.count);
    // A null pointer means no attribute at all, which is a different case from an attribute with
    // empty text.
    ProjectNode* param =
        AddParam(&tree.Root(), c.count == nullptr ? nullptr : count.c_str());
    for (int i = 0; i < 3; ++i)
      AddValue(param, VTEXT("n"), VTEXT("3"), VTEXT("01020304"));
    // Marked again for each case, because a load with a usable count replaces the mark.
    MarkTable();
    // An unusable count is not an error; the load returns 0 either way.
    ASSERT_EQ(LoadVia(GetParam(), table_.get(), tree, &tree.Root()), 0);
    ExpectLockFree();
    if (c.expected == 0) {
      ExpectMarked();
    } else {
      ASSERT_EQ(table_->paramCount, static_cast<uint32_t>(c.expected));
      // Entry 2 is the last of the three, so its block shows that the whole count was read.
      EXPECT_EQ(BlockOf(table_.get(), 2), (Bytes{1, 2, 3, 4}));
    }
    EXPECT_EQ(tree.LiveNodes(), 0);
    EXPECT_EQ(tree.LiveStrings(), 0u);
  }
}

TEST_P(LoadTest, TypeCodeIsReadAsDecimalText) {
  ProjectNode* param = AddParam(&Root(), VTEXT("3"));
  // Type codes follow the same reading rules as counts, but a negative code is kept: "-4" stays -4
  // and is not taken for 4, so it gets no block. Text without digits gives 0. In each case the
  // value still fills its entry.
  AddValue(param, VTEXT("a"), VTEXT("  3xyz"), VTEXT("0A0B0C0D"));
  AddValue(param, VTEXT("b"), VTEXT("-4"), VTEXT("0A0B0C0D"));
  AddValue(param, VTEXT("c"), VTEXT("four"), VTEXT("0A0B0C0D"));
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 3u);
  EXPECT_EQ(table_->paramTypes[0], 3);
  EXPECT_EQ(BlockOf(table_.get(), 0), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(table_->paramTypes[1], -4);
  EXPECT_EQ(table_->paramData[1], nullptr);
  EXPECT_EQ(table_->paramTypes[2], 0);
  EXPECT_EQ(table_->paramData[2], nullptr);
}

TEST_P(LoadTest, ParamNodeNameCaseMattersOnlyToTheFirstLoader) {
  AddValue(AddParam(&Root(), VTEXT("1"), VTEXT("effectparam")), VTEXT("lower"),
           VTEXT("3"), VTEXT("01020304"));
  MarkTable();
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  // The first loader compares the name exactly, finds no parameter node and still returns 0. The
  // second ignores case and replaces the table.
  if (GetParam() == Via::kSerialize) {
    ExpectMarked();
  } else {
    ASSERT_EQ(table_->paramCount, 1u);
    EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("lower"));
  }
}

TEST_P(LoadTest, ValueNodeNameCaseMattersOnlyToTheFirstLoader) {
  ProjectNode* param = AddParam(&Root(), VTEXT("2"));
  // This child is given only a name, which is enough to see whether it was taken.
  param->AddChild(VTEXT("effectParamValue"))
      ->SetAttribute(VTEXT("EFFECTPARAMNAME"), VTEXT("mixed"));
  AddValue(param, VTEXT("upper"), VTEXT("7"), nullptr);
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  if (GetParam() == Via::kSerialize) {
    // A child that does not match uses up no entry, so "upper" moves to entry 0. The count stays 2
    // as declared, which leaves entry 1 empty.
    EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("upper"));
    EXPECT_EQ(NameOf(table_.get(), 1), VTEXT(""));
  } else {
    EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("mixed"));
    EXPECT_EQ(NameOf(table_.get(), 1), VTEXT("upper"));
  }
}

TEST_P(LoadTest, ValuesBeyondTheCountAreNotReadAndMissingOnesStayEmpty) {
  {
    ProjectNode* param = AddParam(&Root(), VTEXT("2"));
    AddValue(param, VTEXT("one"), VTEXT("3"), VTEXT("01010101"));
    AddValue(param, VTEXT("two"), VTEXT("3"), VTEXT("02020202"));
    AddValue(param, VTEXT("three"), VTEXT("3"), VTEXT("03030303"));
    // Three values with a count of 2: reading stops after "two", and the surplus is no error.
    ASSERT_EQ(Load(GetParam(), &Root()), 0);
    ASSERT_EQ(table_->paramCount, 2u);
    EXPECT_EQ(NameOf(table_.get(), 1), VTEXT("two"));
  }
  ProjectTree fewer;
  // The opposite case: a count of 3 with two values. The table gets its full declared size and
  // entry 2 keeps its empty state.
  ProjectNode* param = AddParam(&fewer.Root(), VTEXT("3"));
  AddValue(param, VTEXT("one"), VTEXT("3"), VTEXT("01010101"));
  param->AddChild(VTEXT("OTHER"));  // skipped and not counted
  AddValue(param, VTEXT("two"), VTEXT("1"), VTEXT("02"));
  ASSERT_EQ(LoadVia(GetParam(), table_.get(), fewer, &fewer.Root()), 0);
  ExpectLockFree();
  ASSERT_EQ(table_->paramCount, 3u);
  EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("one"));
  // "two" directly follows "one", although another child stands between them in the tree.
  EXPECT_EQ(NameOf(table_.get(), 1), VTEXT("two"));
  // One byte of text for a block of 12; the remaining 11 bytes are zero.
  EXPECT_EQ(BlockOf(table_.get(), 1),
            (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(NameOf(table_.get(), 2), VTEXT(""));
  EXPECT_EQ(table_->paramTypes[2], 0);
  EXPECT_EQ(table_->paramData[2], nullptr);
  EXPECT_EQ(fewer.LiveNodes(), 0);
  EXPECT_EQ(fewer.LiveStrings(), 0u);
}

TEST_P(LoadTest, ParamNodeWithoutValueChildrenGivesEmptyEntries) {
  AddParam(&Root(), VTEXT("2"));
  // The mark must disappear here. A usable count replaces the table even when no value follows,
  // unlike a missing or zero count.
  MarkTable();
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(NameOf(table_.get(), i), VTEXT(""));
    EXPECT_EQ(table_->paramTypes[i], 0);
    EXPECT_EQ(table_->paramData[i], nullptr);
  }
}

TEST_P(LoadTest, TheLastUsableParamNodeWins) {
  AddValue(AddParam(&Root(), VTEXT("1")), VTEXT("first"), VTEXT("3"),
           VTEXT("01010101"));
  Root()
      .AddChild(VTEXT("SOMETHINGELSE"))
      ->SetAttribute(VTEXT("EFFECTPARAMNUMBER"), VTEXT("4"));
  // This node wins though it is not the last child. The one before it has a count but the wrong
  // name, and the one after it has the right name but a count of 0, so neither may touch the
  // table.
  ProjectNode* second = AddParam(&Root(), VTEXT("2"));
  AddValue(second, VTEXT("second"), VTEXT("1"), nullptr);
  AddValue(second, VTEXT("third"), VTEXT("3"), VTEXT("03030303"));
  AddValue(AddParam(&Root(), VTEXT("0")), VTEXT("unused"), VTEXT("3"),
           VTEXT("04040404"));
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("second"));
  EXPECT_EQ(NameOf(table_.get(), 1), VTEXT("third"));
  EXPECT_EQ(BlockOf(table_.get(), 1), (Bytes{3, 3, 3, 3}));
}

TEST_P(LoadTest, ALaterLoadReplacesTheTable) {
  AddValue(AddParam(&Root(), VTEXT("1")), VTEXT("first"), VTEXT("3"),
           VTEXT("01010101"));
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ProjectTree other;
  ProjectNode* param = AddParam(&other.Root(), VTEXT("2"));
  // Code 7 has no block, so a null paramData[0] below proves that the block from the first load
  // was not carried over. The new count of 2 also differs from the old 1.
  AddValue(param, VTEXT("x"), VTEXT("7"), nullptr);
  ASSERT_EQ(LoadVia(GetParam(), table_.get(), other, &other.Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("x"));
  EXPECT_EQ(table_->paramData[0], nullptr);
  EXPECT_EQ(other.LiveNodes(), 0);
  EXPECT_EQ(other.LiveStrings(), 0u);
}

TEST_P(LoadTest, NamesLongerThanTheBufferAreCut) {
  WString longName;
  for (int i = 0; i < 300; ++i)
    longName.push_back(static_cast<Platform::WChar>(u'a' + i % 26));
  // A name holds 260 units with its terminator, so 259 remain for text. The 300-unit name must be
  // cut to this length, and a name of exactly this length must come through whole.
  const WString exact = longName.substr(0, 259);
  ProjectNode* param = AddParam(&Root(), VTEXT("2"));
  AddValue(param, longName.c_str(), VTEXT("7"), nullptr);
  AddValue(param, exact.c_str(), VTEXT("7"), nullptr);
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  EXPECT_EQ(NameOf(table_.get(), 0), exact);
  EXPECT_EQ(NameOf(table_.get(), 1), exact);
}

TEST_P(LoadTest, MissingNameAndTypeLeaveAnEmptyEntry) {
  ProjectNode* param = AddParam(&Root(), VTEXT("2"));
  // A missing name reads as empty and a missing type as 0. Code 0 has no block, so the data is
  // ignored, yet the value still takes its entry.
  AddValue(param, nullptr, nullptr, VTEXT("01020304"));
  AddValue(param, VTEXT("named"), nullptr, VTEXT("01020304"));
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  EXPECT_EQ(NameOf(table_.get(), 0), VTEXT(""));
  EXPECT_EQ(table_->paramTypes[0], 0);
  EXPECT_EQ(table_->paramData[0], nullptr);
  EXPECT_EQ(NameOf(table_.get(), 1), VTEXT("named"));
  EXPECT_EQ(table_->paramTypes[1], 0);
  EXPECT_EQ(table_->paramData[1], nullptr);
}

TEST_P(LoadTest, UnreadableNodeNamesAreSkipped) {
  // The first parameter node's name cannot be had: neither loader takes it
  // (the first sees the empty string).
  ProjectNode* hidden = AddParam(&Root(), VTEXT("1"));
  AddValue(hidden, VTEXT("hidden"), VTEXT("7"), nullptr);
  // The attributes stay readable, but without a name the node cannot be recognised. No other node
  // is there, so the table stays empty.
  hidden->SetNameUnavailable(true);
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  EXPECT_EQ(table_->paramCount, 0u);

  ProjectTree other;
  ProjectNode* param = AddParam(&other.Root(), VTEXT("2"));
  AddValue(param, VTEXT("skipped"), VTEXT("7"), nullptr)
      ->SetNameUnavailable(true);
  AddValue(param, VTEXT("taken"), VTEXT("7"), nullptr);
  ASSERT_EQ(LoadVia(GetParam(), table_.get(), other, &other.Root()), 0);
  ASSERT_EQ(table_->paramCount, 2u);
  // A value node without a readable name uses up no entry either: "taken" lands in entry 0 and
  // entry 1 stays empty.
  EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("taken"));
  EXPECT_EQ(NameOf(table_.get(), 1), VTEXT(""));
  EXPECT_EQ(other.LiveNodes(), 0);
}

TEST_P(LoadTest, TreesWithoutParametersLeaveTheTable) {
  MarkTable();
  EXPECT_EQ(Load(GetParam(), &Root()), 0);  // no children at all
  // Only direct children of the given node are searched, so a parameter node one level further
  // down is not found, and that is no error.
  Root().AddChild(VTEXT("A"))->AddChild(VTEXT("EFFECTPARAM"));
  EXPECT_EQ(Load(GetParam(), &Root()), 0);  // only deeper down
  ExpectMarked();
}

// A count is taken up to the ceiling and when the values it comes with fall
// short of it by at most the documented number of empty entries.
TEST_P(LoadTest, CountsAreBoundedByTheCeilingAndTheValuesPresent) {
  using VideoEdit::kMaxParamCount;
  using VideoEdit::kMaxUnstoredParams;
  struct Case {
    std::string count;
    uint32_t values;
    bool taken;
  };
  // The cases sit right at both limits. A count of kMaxUnstoredParams + 2 with one value lacks one
  // entry too many and is refused; kMaxUnstoredParams + 1 with one value lacks exactly the
  // permitted number and is taken. The count of kMaxParamCount + 1 comes with all its values, so
  // only the ceiling can refuse it.
  const Case cases[] = {
      {"2147483647", 1, false},
      {"40000000", 2, false},
      {"4000000", 2, false},
      {std::to_string(kMaxParamCount + 1), kMaxParamCount + 1, false},
      {std::to_string(kMaxParamCount), kMaxParamCount - kMaxUnstoredParams,
       true},
      {std::to_string(kMaxUnstoredParams + 2), 1, false},
      {std::to_string(kMaxUnstoredParams + 1), 1, true},
      {std::to_string(kMaxUnstoredParams), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count + " with " + std::to_string(c.values) + " values");
    ProjectTree tree;
    ProjectNode* param = AddParam(&tree.Root(), Ascii(c.count.c_str()).c_str());
    // The final value gets its own name, so its position at values - 1 can be checked. With no
    // values the loop adds nothing and that check is skipped.
    for (uint32_t i = 0; i < c.values; ++i)
      AddValue(param, i + 1 == c.values ? VTEXT("last") : VTEXT("v"),
               VTEXT("3"), VTEXT("01020304"));
    MarkTable();
    const Result r = LoadVia(GetParam(), table_.get(), tree, &tree.Root());
    ExpectLockFree();
    if (!c.taken) {
      // The refusal comes with the old table untouched, not emptied or partly filled.
      EXPECT_EQ(r, VideoEdit::VED_E_OUT_OF_RANGE);
      ExpectMarked();
      continue;
    }
    EXPECT_EQ(r, 0);
    ASSERT_EQ(table_->paramCount, static_cast<uint32_t>(std::stoul(c.count)));
    if (c.values > 0) {
      EXPECT_EQ(NameOf(table_.get(), c.values - 1), VTEXT("last"));
      EXPECT_EQ(BlockOf(table_.get(), c.values - 1), (Bytes{1, 2, 3, 4}));
    }
    // In each taken case the count is kMaxUnstoredParams above the number of values, so the last
    // entry is one that no value filled.
    const uint32_t end = table_->paramCount - 1;
    EXPECT_EQ(NameOf(table_.get(), end), VTEXT(""));
    EXPECT_EQ(table_->paramTypes[end], 0);
    EXPECT_EQ(table_->paramData[end], nullptr);
    EXPECT_EQ(tree.LiveNodes(), 0);
    EXPECT_EQ(tree.LiveStrings(), 0u);
  }
}

// A refused node changes nothing; the nodes after it are read as ever, and
// the load still says that one was refused.
TEST_P(LoadTest, ARefusedCountLeavesTheTableAndTheLoadGoesOn) {
  // One value against a count of four million, far more than the permitted number of empty
  // entries.
  AddValue(AddParam(&Root(), VTEXT("4000000")), VTEXT("huge"), VTEXT("7"),
           nullptr);
  MarkTable();
  EXPECT_EQ(Load(GetParam(), &Root()), VideoEdit::VED_E_OUT_OF_RANGE);
  ExpectMarked();
  AddValue(AddParam(&Root(), VTEXT("1")), VTEXT("after"), VTEXT("3"),
           VTEXT("05060708"));
  // The refused node is still in the tree, so the result stays an error although the node after it
  // was loaded. A caller must not take this code to mean that the table is unchanged.
  EXPECT_EQ(Load(GetParam(), &Root()), VideoEdit::VED_E_OUT_OF_RANGE);
  ASSERT_EQ(table_->paramCount, 1u);
  EXPECT_EQ(NameOf(table_.get(), 0), VTEXT("after"));
  EXPECT_EQ(BlockOf(table_.get(), 0), (Bytes{5, 6, 7, 8}));
}

TEST_F(ParamsTest, SaveFailsWhenTheHostGivesNoParamNode) {
  MarkTable();
  Root().SetRefusesChildren(true);
  // Without a parameter node nothing is written. Save's own probe also shows that this early
  // failure does not keep the lock.
  EXPECT_EQ(Save(&Root()), VideoEdit::E_FAIL);
  EXPECT_EQ(Root().ChildCount(), 0u);
  ExpectMarked();
}

TEST_F(ParamsTest, SaveFailsWhenTheHostGivesNoValueNode) {
  ASSERT_TRUE(VideoEdit::ReplaceParamTable(table_.get(), 3));
  SetEntry(table_.get(), 0, VTEXT("a"), 3, {1, 2, 3, 4});
  SetEntry(table_.get(), 1, VTEXT("b"), 3, {5, 6, 7, 8});
  SetEntry(table_.get(), 2, VTEXT("c"), 7, {});
  tree_.SetChildBudget(2);  // the parameter node and one value node
  EXPECT_EQ(Save(&Root()), VideoEdit::E_FAIL);
  const ProjectNode* param = Root().FindChild(kParam);
  // A save that fails midway does not take back what it wrote: the parameter node and its first
  // value stay in the tree, complete with data.
  ASSERT_NE(param, nullptr);
  ASSERT_EQ(param->ChildCount(), 1u);
  EXPECT_EQ(*param->Child(0)->FindAttribute(VTEXT("EFFECTPARAMDATA")),
            VTEXT("01020304"));
}

// The host's node operations run with the lock held exactly while the table
// is read or replaced.
TEST_P(LoadTest, LockIsHeldWhileTheTableIsFilled) {
  ProjectNode* param = AddParam(&Root(), VTEXT("1"));
  AddValue(param, VTEXT("v"), VTEXT("3"), VTEXT("01020304"));
  std::vector<std::pair<std::string, bool>> calls;
  tree_.SetCallObserver([&](const char* op) {
    // Runs inside each node operation of the load. If the probe cannot take the lock within 30 ms,
    // it counts as held, so true means held. The wait is short because it runs out in full at each
    // operation made under the lock.
    calls.emplace_back(op, !probe_.TakenWithin(&table_->paramLock, 30ms));
  });
  ASSERT_EQ(Load(GetParam(), &Root()), 0);
  // The observer refers to the local calls vector, so it must be gone before the test returns.
  tree_.SetCallObserver(nullptr);
  // Root's children, the parameter node's name and count: not held; the
  // parameter node's children and the value's name and attributes: held;
  // the walk to the root's next child: not held.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"GetChildren", false},  {"GetNext", false},     {"GetNodeName", false},
      {"GetAttribute", false}, {"GetChildren", true},  {"GetNext", true},
      {"GetNodeName", true},   {"GetAttribute", true}, {"GetAttribute", true},
      {"GetAttribute", true},  {"GetNext", false},
  };
  // Order and number of calls count as well. There is a single GetNext under the lock: once the
  // count of 1 is filled, the loader does not ask for another value node.
  EXPECT_EQ(calls, expected);
}

TEST_F(ParamsTest, LockIsHeldWhileTheTableIsWritten) {
  // The one entry has a block, which is why a data attribute ends the expected calls.
  MarkTable();
  std::vector<std::pair<std::string, bool>> calls;
  tree_.SetCallObserver([&](const char* op) {
    calls.emplace_back(op, !probe_.TakenWithin(&table_->paramLock, 30ms));
  });
  ASSERT_EQ(Save(&Root()), 0);
  tree_.SetCallObserver(nullptr);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"AddChild", false},       {"SetIntAttribute", true},
      {"AddChild", true},        {"SetTextAttribute", true},
      {"SetIntAttribute", true}, {"SetTextAttribute", true},
  };
  // The parameter node is added before the lock is taken, since that needs nothing from the table.
  // From the count onwards each call writes table contents and has to run under the lock.
  EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace qvx::test
