// The UTF-16 helpers against the documented behaviour of the originals.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using Platform::WChar;
using Platform::WString;

// Runs the UTF-16 helpers of Platform over tables of inputs and expected results, with a few
// single checks for null pointers and buffer limits. U8 turns UTF-16 back into UTF-8 so that a
// failing row prints readably, and the path splitting tests also compare in that form. A change to
// Utf16ToUtf8 therefore reaches those tests as well as its own. The tests share no state and can
// run in any order.
std::string U8(const WString& text) { return Platform::Utf16ToUtf8(text); }

// Reduces a comparison result to -1, 0 or 1, because the tables fix only the direction and not the
// distance: 25 gives 1 - 0 = 1, and -32 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// One row for either comparison function. A null pointer may stand only in the lstrcmpW table, as
// the _wcsicmp loop hands both strings straight to U8.
struct CompareCase {
  const WChar* a;
  const WChar* b;
  int sign;
};

TEST(WcsicmpTest, FoldsOnlyAsciiLettersToLowerCase) {
  // The punctuation rows tell the folding direction apart. With lower case, '[' (0x5B) meets 'a'
  // (0x61) and sorts first; folding to upper case would compare it with 'A' (0x41) and turn the
  // sign round.
  const CompareCase cases[] = {
      {VTEXT("abc"), VTEXT("ABC"), 0},
      {VTEXT("Flip Horizontal"), VTEXT("fLIP hORIZONTAL"), 0},
      {VTEXT(""), VTEXT(""), 0},
      {VTEXT("ab"), VTEXT("abc"), -1},
      {VTEXT("abc"), VTEXT("ab"), 1},
      {VTEXT("a"), VTEXT("B"), -1},
      // Folding is to lower case: '[' and '_' lie between 'Z' and 'a'.
      {VTEXT("["), VTEXT("A"), -1},
      {VTEXT("_"), VTEXT("a"), -1},
      {VTEXT("Z"), VTEXT("_"), 1},
      // Nothing outside A to Z folds.
      {VTEXT("\u00C4"), VTEXT("\u00E4"), -1},
      {VTEXT("\u0391"), VTEXT("\u03B1"), -1},
      // Units compare unsigned.
      {VTEXT("\uFFFF"), VTEXT("a"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(Platform::_wcsicmp(c.a, c.b)), c.sign)
        << U8(c.a) << " vs " << U8(c.b);
  }
}

TEST(WcsicmpTest, NullArgumentIsAnError) {
  // The exact value matters here, so Sign is not used. INT_MAX is positive whichever argument is
  // null, so the result cannot be used to order null against text.
  EXPECT_EQ(Platform::_wcsicmp(nullptr, VTEXT("a")), INT_MAX);
  EXPECT_EQ(Platform::_wcsicmp(VTEXT("a"), nullptr), INT_MAX);
}

TEST(LstrcmpTest, CaseSensitiveOrdinalOrder) {
  // Unlike _wcsicmp, null has a place in this order: it equals null and sorts before the empty
  // string. A string that is a prefix of the other sorts first.
  const CompareCase cases[] = {
      {VTEXT("EFFECTPARAM"), VTEXT("EFFECTPARAM"), 0},
      {VTEXT("EFFECTPARAM"), VTEXT("effectparam"), -1},
      {VTEXT("EFFECTPARAM"), VTEXT("EFFECTPARAMS"), -1},
      {VTEXT("abd"), VTEXT("abc"), 1},
      {VTEXT("B"), VTEXT("a"), -1},
      {VTEXT(""), VTEXT("a"), -1},
      {VTEXT("\uFFFF"), VTEXT("a"), 1},
      {nullptr, nullptr, 0},
      {nullptr, VTEXT(""), -1},
      {VTEXT(""), nullptr, 1},
  };
  for (const auto& c : cases) {
    // The conditions keep null rows away from U8, since a WString must not be built from a null
    // pointer.
    EXPECT_EQ(Sign(Platform::lstrcmpW(c.a, c.b)), c.sign)
        << (c.a ? U8(c.a) : "null") << " vs " << (c.b ? U8(c.b) : "null");
  }
}

// The smallest value is written as -2147483647L - 1 in the rows because the minus sign applies
// after the literal is read, and 2147483648 does not fit a 32-bit long.
struct NumberCase {
  const WChar* text;
  long value;
};

TEST(WtoiTest, ParsesAsTheCRuntime) {
  // The rows pin down the steps: skip leading white space, take at most one sign, then read digits
  // up to the first other unit. So "+17x" gives 17, while "+-3" finds no digit after its sign and
  // gives 0. Values out of range stop at the nearest limit and do not wrap.
  const NumberCase cases[] = {
      {VTEXT("42"), 42},
      {VTEXT("0012"), 12},
      {VTEXT(" \t\n\v\f\r+17x"), 17},
      {VTEXT("-5 6"), -5},
      {VTEXT("-0"), 0},
      {VTEXT(""), 0},
      {VTEXT("abc"), 0},
      {VTEXT("- 5"), 0},
      {VTEXT("+-3"), 0},
      {VTEXT("\u00A012"), 0},      // no-break space is not C-locale space
      {VTEXT("\uFF11\uFF12"), 0},  // full-width digits are not digits
      {VTEXT("2147483647"), 2147483647L},
      {VTEXT("-2147483648"), -2147483647L - 1},
      {VTEXT("2147483648"), 2147483647L},
      {VTEXT("-2147483649"), -2147483647L - 1},
      {VTEXT("99999999999999999999999999"), 2147483647L},
      {VTEXT("-99999999999999999999999999"), -2147483647L - 1},
  };
  for (const auto& c : cases) {
    // The cast loses nothing, as the values in the table stay within 32 bits.
    EXPECT_EQ(Platform::_wtoi(c.text), static_cast<int>(c.value)) << U8(c.text);
    // long is 32 bits on Windows; the same range holds everywhere.
    EXPECT_EQ(Platform::_wtol(c.text), c.value) << U8(c.text);
  }
  EXPECT_EQ(Platform::_wtoi(nullptr), 0);
}

TEST(WcscpySTest, CopiesWhatFits) {
  // Six units hold five letters and the terminator, so "abcde" is the longest text that fits.
  WChar dest[6];
  EXPECT_EQ(Platform::wcscpy_s(dest, 6, VTEXT("abcde")), 0);
  EXPECT_EQ(WString(dest), VTEXT("abcde"));
  EXPECT_EQ(Platform::wcscpy_s(dest, 6, VTEXT("")), 0);
  EXPECT_EQ(dest[0], 0);
}

TEST(WcscpySTest, ErrorsEmptyTheDestinationWhenItCan) {
  // The array starts full of 'x' so that a zero in the first unit can only come from the call.
  WChar dest[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  // "abcdef" needs seven units with its terminator. The call reports ERANGE and leaves an empty
  // string, not a shortened one.
  EXPECT_EQ(Platform::wcscpy_s(dest, 6, VTEXT("abcdef")), ERANGE);
  EXPECT_EQ(dest[0], 0);

  // The call before left a zero here; without this reset the next check would pass even if nothing
  // was written.
  dest[0] = 'x';
  EXPECT_EQ(Platform::wcscpy_s(dest, 6, nullptr), EINVAL);
  EXPECT_EQ(dest[0], 0);

  dest[0] = 'x';
  EXPECT_EQ(Platform::wcscpy_s(dest, 0, VTEXT("a")), EINVAL);
  EXPECT_EQ(dest[0], 'x');  // no room to write even the terminator
  EXPECT_EQ(Platform::wcscpy_s(nullptr, 6, VTEXT("a")), EINVAL);
}

// In each row the four parts joined together give the path back: the drive keeps its colon, the
// directory its last separator and the extension its dot.
struct SplitCase {
  const WChar* path;
  const WChar* drive;
  const WChar* dir;
  const WChar* fname;
  const WChar* ext;
};

TEST(WsplitpathTest, SplitsDriveDirectoryNameExtension) {
  const SplitCase cases[] = {
      {VTEXT("C:\\dir\\sub\\file.txt"), VTEXT("C:"), VTEXT("\\dir\\sub\\"),
       VTEXT("file"), VTEXT(".txt")},
      {VTEXT("/usr/lib/x.so.1"), VTEXT(""), VTEXT("/usr/lib/"), VTEXT("x.so"),
       VTEXT(".1")},
      {VTEXT("mixed\\sep/name"), VTEXT(""), VTEXT("mixed\\sep/"), VTEXT("name"),
       VTEXT("")},
      {VTEXT("C:file.ext"), VTEXT("C:"), VTEXT(""), VTEXT("file"),
       VTEXT(".ext")},
      {VTEXT("file"), VTEXT(""), VTEXT(""), VTEXT("file"), VTEXT("")},
      {VTEXT("x"), VTEXT(""), VTEXT(""), VTEXT("x"), VTEXT("")},
      {VTEXT("dir/.hidden"), VTEXT(""), VTEXT("dir/"), VTEXT(""),
       VTEXT(".hidden")},
      // A dot before the last separator does not start an extension.
      {VTEXT("a.b/c"), VTEXT(""), VTEXT("a.b/"), VTEXT("c"), VTEXT("")},
      {VTEXT("dir/"), VTEXT(""), VTEXT("dir/"), VTEXT(""), VTEXT("")},
      {VTEXT("D:\\"), VTEXT("D:"), VTEXT("\\"), VTEXT(""), VTEXT("")},
      {VTEXT(""), VTEXT(""), VTEXT(""), VTEXT(""), VTEXT("")},
  };
  for (const auto& c : cases) {
    // Each buffer starts as "?", so a part that is missing from the path must be written as an
    // empty string; an output left alone would fail the comparison.
    WChar drive[Platform::kMaxDrive] = {'?'};
    WChar dir[Platform::kMaxDir] = {'?'};
    WChar fname[Platform::kMaxFname] = {'?'};
    WChar ext[Platform::kMaxExt] = {'?'};
    Platform::_wsplitpath(c.path, drive, dir, fname, ext);
    EXPECT_EQ(U8(drive), U8(c.drive)) << U8(c.path);
    EXPECT_EQ(U8(dir), U8(c.dir)) << U8(c.path);
    EXPECT_EQ(U8(fname), U8(c.fname)) << U8(c.path);
    EXPECT_EQ(U8(ext), U8(c.ext)) << U8(c.path);
  }
}

TEST(WsplitpathTest, AnyOutputMayBeNullAndLongPartsAreCut) {
  WChar dir[Platform::kMaxDir];
  Platform::_wsplitpath(VTEXT("C:\\a\\b.c"), nullptr, dir, nullptr, nullptr);
  EXPECT_EQ(U8(dir), "\\a\\");

  // The name is cut without an error to kMaxFname - 1 units, which leaves one for the terminator,
  // and the extension behind it still arrives whole.
  const WString longName(400, u'n');
  const WString path = VTEXT("d/") + longName + VTEXT(".e");
  WChar fname[Platform::kMaxFname];
  WChar ext[Platform::kMaxExt];
  Platform::_wsplitpath(path.c_str(), nullptr, nullptr, fname, ext);
  EXPECT_EQ(WString(fname), longName.substr(0, Platform::kMaxFname - 1));
  EXPECT_EQ(U8(ext), ".e");
}

TEST(PathTest, RemoveLastPathComponent) {
  // Paths are built from the platform's own separator, so the same expectations hold where it is a
  // slash and where it is a backslash. With a slash, full is "a/b/c.dll".
  const WChar sep = Platform::kPathSeparator;
  const WString dir = WString(VTEXT("a")) + sep + VTEXT("b");
  const WString full = dir + sep + VTEXT("c.dll");

  WString kept = full;
  // The flag decides whether the separator before the removed part stays: true leaves "a/b/",
  // false leaves "a/b".
  EXPECT_TRUE(Platform::RemoveLastPathComponent(kept, true));
  EXPECT_EQ(kept, dir + sep);

  WString cut = full;
  EXPECT_TRUE(Platform::RemoveLastPathComponent(cut, false));
  EXPECT_EQ(cut, dir);
  // Twice gives the parent directory, as the surface library's lookup needs.
  EXPECT_TRUE(Platform::RemoveLastPathComponent(cut, true));
  EXPECT_EQ(cut, WString(VTEXT("a")) + sep);

  // Without a separator there is nothing to cut at, so the result is false and the string keeps
  // its value.
  WString bare = VTEXT("name");
  EXPECT_FALSE(Platform::RemoveLastPathComponent(bare, true));
  EXPECT_EQ(bare, VTEXT("name"));

  WString root = WString(1, sep) + VTEXT("x");
  // With false even a leading separator goes, so "/x" becomes empty and not "/".
  EXPECT_TRUE(Platform::RemoveLastPathComponent(root, false));
  EXPECT_EQ(root, VTEXT(""));
}

TEST(Wcslen16Test, CountsUnitsNotCodePoints) {
  EXPECT_EQ(Platform::wcslen16(VTEXT("")), 0u);
  EXPECT_EQ(Platform::wcslen16(VTEXT("abc")), 3u);
  // U+1F600 lies above U+FFFF and is stored as the pair D83D DE00, hence two units.
  EXPECT_EQ(Platform::wcslen16(VTEXT("\U0001F600")), 2u);
  EXPECT_EQ(Platform::wcslen16(nullptr), 0u);
}

// A pair used in both directions, with either member as the input. Rows with U+FFFD do not
// reverse: the byte C3 becomes FFFD, which goes back as EF BF BD.
struct Utf8Case {
  std::string utf8;
  std::vector<uint16_t> utf16;
};

// Builds the string unit by unit, so that lone surrogates and zero units go in as they are.
WString Units(const std::vector<uint16_t>& units) {
  WString out;
  for (uint16_t u : units) out.push_back(static_cast<WChar>(u));
  return out;
}

TEST(UtfTest, Utf8ToUtf16ReplacesEachIllFormedPart) {
  // A cut-off sequence that began correctly counts as one part, so E2 82 before 'A' gives one
  // FFFD. In E0 80 AF the 80 may not follow E0, so each byte is replaced by itself. Some literals
  // are split in two because a hex escape would otherwise swallow the 'A' as another digit.
  const Utf8Case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"\xC3", {0xFFFD}},
      {"\xC3"
       "A",
       {0xFFFD, 'A'}},
      {"\xE2\x82"
       "A",
       {0xFFFD, 'A'}},
      {"\xF0\x9F\x98", {0xFFFD}},
      {"\x80", {0xFFFD}},
      {"\xFF", {0xFFFD}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong
      {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // > U+10FFFF
      {std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Platform::Utf8ToUtf16(c.utf8), Units(c.utf16))
        << "input of " << c.utf8.size() << " bytes: " << c.utf8;
  }
}

TEST(UtfTest, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  // A high surrogate is joined only with the low one right after it: in D83D D83D DE00 the first
  // is replaced and the other two form one character. FFFF is no surrogate and passes.
  const Utf8Case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"\xC3\xA9", {0xE9}},
      {"\xEF\xBF\xBF", {0xFFFF}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\xEF\xBF\xBD", {0xD800}},
      {"\xEF\xBF\xBD"
       "a",
       {0xDC00, 'a'}},
      {"\xEF\xBF\xBD\xEF\xBF\xBD", {0xDE00, 0xD83D}},  // reversed pair
      {"\xEF\xBF\xBD\xF0\x9F\x98\x80", {0xD83D, 0xD83D, 0xDE00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Platform::Utf16ToUtf8(Units(c.utf16)), c.utf8);
  }
}

TEST(UtfTest, RoundTripOfWellFormedText) {
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5 \xF0\x9F\x98\x80";
  const WString wide = Platform::Utf8ToUtf16(text);
  // Comparing the middle form too catches errors in the two conversions that would cancel each
  // other out.
  EXPECT_EQ(wide, VTEXT("Grüße 日 😀"));
  EXPECT_EQ(Platform::Utf16ToUtf8(wide), text);
}

}  // namespace
