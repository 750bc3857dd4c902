// params through the built tool: a hand-written project file goes into an
// effect, out to a project file and into a new effect again. The saved files
// are read with pugixml directly, apart from the code that wrote them.
#include <pugixml.hpp>

#include <cstdio>

#include "tests/host/cli_fixture.h"

namespace qvx::host {
namespace {

// The 104 bytes of the code-4 entry: 3 + 7i, so every digit pair differs.
std::vector<uint8_t> MotionBytes() {
  std::vector<uint8_t> bytes(104);
  // The cast wraps modulo 256: index 36 gives 255 and index 37 gives 262, stored as 6. Because 7
  // shares no factor with 256, no value repeats within the 104 bytes, so a swapped, shifted or
  // dropped byte shows up in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(3 + 7 * i);
  return bytes;
}

// Two digits per byte, zero-padded, so the text is twice as long as the bytes. The lower-case form
// goes into the hand-written input and the upper-case form into the expected save, both from the
// same MotionBytes().
std::string Hex(const std::vector<uint8_t>& bytes, bool upper) {
  std::string text;
  // Room for two digits and the terminating NUL; a uint8_t never needs more than two hex digits.
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", b);
    text += pair;
  }
  return text;
}

// Codes 1, 2, 3, 4 and 7, the hex in lower case as another host may write it.
std::string HandWrittenProject(
    const std::string& effectName,
    const std::string& paramElement = "EFFECTPARAM") {
  // Both names are pasted in without XML escaping, so callers must pass text free of markup
  // characters. paramElement forms the opening and the closing tag alike, which keeps the document
  // well-formed whatever its case. The count of 5 has to match the number of value elements below
  // it.
  return "<?xml version=\"1.0\"?>\n<PROJECT>\n  <EFFECT NAME=\"" + effectName +
         "\">\n    <" + paramElement +
         " EFFECTPARAMNUMBER=\"5\">\n"
         "      <EFFECTPARAMVALUE EFFECTPARAMNAME=\"origin\" "
         "EFFECTPARAMDATATYPE=\"1\" "
         "EFFECTPARAMDATA=\"00010203a4b5c6d7e8f9fafb\"/>\n"
         "      <EFFECTPARAMVALUE EFFECTPARAMNAME=\"colour\" "
         "EFFECTPARAMDATATYPE=\"2\" "
         "EFFECTPARAMDATA=\"ffeeddccbbaa99887766554433221100\"/>\n"
         "      <EFFECTPARAMVALUE EFFECTPARAMNAME=\"level\" "
         "EFFECTPARAMDATATYPE=\"3\" EFFECTPARAMDATA=\"01020aff\"/>\n"
         "      <EFFECTPARAMVALUE EFFECTPARAMNAME=\"motion\" "
         "EFFECTPARAMDATATYPE=\"4\" EFFECTPARAMDATA=\"" +
         Hex(MotionBytes(), false) +
         "\"/>\n"
         "      <EFFECTPARAMVALUE EFFECTPARAMNAME=\"note\" "
         "EFFECTPARAMDATATYPE=\"7\" EFFECTPARAMDATA=\"abcd\"/>\n"
         "    </" +
         paramElement + ">\n  </EFFECT>\n</PROJECT>\n";
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// tool is started. An existing file is replaced, and binary mode keeps the line ends as given,
// which the later byte-for-byte comparisons with the source string rely on.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One value node, its attributes kept as text so that the comparison sees the exact spelling,
// including the case of hex digits. Equality covers all three fields, and an absent data attribute
// is unequal to an empty one.
struct Entry {
  std::string name, type;
  std::optional<std::string> data;  // absent: no EFFECTPARAMDATA
  bool operator==(const Entry&) const = default;
};

// What the saved file holds below PROJECT/EFFECT/EFFECTPARAM, with every
// attribute of the parameter node and of each value node checked by name.
struct Saved {
  std::string effectName;
  // Empty when the parameter node has no EFFECTPARAMNUMBER, which is different from a count
  // written as "0".
  std::optional<std::string> count;
  std::vector<Entry> entries;
};

// The checks are EXPECTs, so a bad file is reported and reading goes on. That is harmless because
// pugixml returns null nodes for missing children, and these yield empty strings and no
// iterations; the caller then gets a mostly empty Saved.
Saved ReadSaved(const fs::path& path) {
  Saved saved;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
  EXPECT_TRUE(parsed) << path << ": " << parsed.description();
  const pugi::xml_node project = doc.document_element();
  EXPECT_STREQ(project.name(), "PROJECT");
  const pugi::xml_node effect = project.child("EFFECT");
  saved.effectName = effect.attribute("NAME").value();
  const pugi::xml_node param = effect.child("EFFECTPARAM");
  EXPECT_TRUE(param) << ReadText(path);
  // Walking the attributes instead of looking one up by name makes an additional, unknown
  // attribute fail the test.
  for (pugi::xml_attribute a : param.attributes()) {
    EXPECT_STREQ(a.name(), "EFFECTPARAMNUMBER");
    saved.count = a.value();
  }
  // Entries are collected in document order, and the vector comparison in the tests depends on
  // that order. A child of another name is reported but still added, so the entry count is off as
  // well.
  for (pugi::xml_node v : param.children()) {
    EXPECT_STREQ(v.name(), "EFFECTPARAMVALUE");
    Entry e;
    for (pugi::xml_attribute a : v.attributes()) {
      const std::string name = a.name();
      // An attribute that is missing leaves its field at the default: an empty name or type, and
      // no value for data.
      if (name == "EFFECTPARAMNAME")
        e.name = a.value();
      else if (name == "EFFECTPARAMDATATYPE")
        e.type = a.value();
      else if (name == "EFFECTPARAMDATA")
        e.data = a.value();
      else
        ADD_FAILURE() << "unexpected attribute " << name;
    }
    saved.entries.push_back(e);
  }
  return saved;
}

// The hand-written project's entries as a save must give them: upper-case
// hex, code 7 without data.
std::vector<Entry> ExpectedEntries() {
  // Same order as in HandWrittenProject. For example, the input's "01020aff" is expected as
  // "01020AFF", and the "abcd" given for the code 7 entry must be gone along with its attribute.
  return {{"origin", "1", "00010203A4B5C6D7E8F9FAFB"},
          {"colour", "2", "FFEEDDCCBBAA99887766554433221100"},
          {"level", "3", "01020AFF"},
          {"motion", "4", Hex(MotionBytes(), true)},
          {"note", "7", std::nullopt}};
}

// Adds a loader name, as --via takes it, to the fixture. Tests that need no such parameter stay on
// Cli itself.
class ParamsCli : public Cli,
                  public ::testing::WithParamInterface<const char*> {};

TEST_P(ParamsCli, RoundTripOfAHandWrittenProject) {
  const std::string via = GetParam();
  // The tool's report names the interface, not the option value, so the expected wording is
  // derived from the parameter.
  const std::string loader = via == "serialize" ? "ISerialize" : "ISerialize2";
  const fs::path in = Path("in.xml"), project = Path("project.xml"),
                 again = Path("again.xml");
  // The file spells the effect "Table Mirror" while the command below says "table mirror", so this
  // run also covers a lookup that ignores case.
  WriteText(in, HandWrittenProject("Table Mirror"));
  const Outcome o = Run({"params", "table mirror", project.string(), "--from",
                         in.string(), "--via", via, "--out", again.string()});
  // Fatal, because the checks further down read files that exist only if the run succeeded.
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, project.string() + "\n" + again.string() + "\n" +
                       "5 entries; a new \"Table Mirror\" loaded them "
                       "through " +
                       loader + " and saved the same tree\n");
  EXPECT_EQ(o.err, "");

  const Saved saved = ReadSaved(project);
  EXPECT_EQ(saved.effectName, "Table Mirror");  // the module's spelling
  EXPECT_EQ(saved.count, "5");
  EXPECT_EQ(saved.entries, ExpectedEntries());
  // The second effect's save is the same file, byte for byte.
  EXPECT_EQ(ReadText(again), ReadText(project));
  // No scratch file is left beside the outputs.
  size_t files = 0;
  // Shell() puts its captures in this same directory as .txt files, so counting by extension
  // leaves them out. The three expected are the input, the project and the second save.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    files += e.path().extension() == ".xml";
  EXPECT_EQ(files, 3u);
}

// Runs the round trip once per loader, so a failure shows which of the two caused it.
INSTANTIATE_TEST_SUITE_P(Loaders, ParamsCli,
                         ::testing::Values("serialize", "serialize2"));

// A new effect has no parameters: the save writes a bare parameter node.
TEST_F(Cli, ParamsOfANewEffect) {
  const fs::path project = Path("empty.xml");
  const Outcome o = Run({"params", "Lake", project.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // line is left open.
  EXPECT_EQ(o.out.rfind(project.string() + "\n0 entries;", 0), 0u) << o.out;
  EXPECT_NE(o.err.find("--from"), std::string::npos) << o.err;
  const Saved saved = ReadSaved(project);
  EXPECT_EQ(saved.effectName, "Lake");
  EXPECT_EQ(saved.count, std::nullopt);
  EXPECT_TRUE(saved.entries.empty());
}

// --load-only shows what the module keeps of another host's tree; the two
// loaders differ on a lower-case element name, which only ISerialize2 reads.
TEST_F(Cli, ParamsLoadOnly) {
  struct Case {
    const char* element;
    const char* via;
    // Whether the entries survive the load. A dropped tree is not an error: the run still exits
    // with 0 and saves a node without entries.
    bool kept;
  } cases[] = {{"EFFECTPARAM", "serialize", true},
               {"EFFECTPARAM", "serialize2", true},
               {"effectparam", "serialize", false},
               {"effectparam", "serialize2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " through " + c.via);
    const fs::path in = Path("other.xml"), out = Path("kept.xml");
    WriteText(in, HandWrittenProject("Multiply", c.element));
    // From the second pass on, kept.xml is already there from the pass before, and the command
    // carries -y.
    const Outcome o =
        Run({"params", "-y", "Multiply", in.string(), "--load-only", "--via",
             c.via, "--out", out.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.rfind(out.string() + "\n" + (c.kept ? "5" : "0") +
                              " entries kept by \"Multiply\"",
                          0),
              0u)
        << o.out;
    // ReadSaved looks for the upper-case EFFECTPARAM, so for the lower-case input this also checks
    // that the save uses the standard spelling.
    const Saved saved = ReadSaved(out);
    if (c.kept) {
      EXPECT_EQ(saved.count, "5");
      EXPECT_EQ(saved.entries, ExpectedEntries());
    } else {
      EXPECT_EQ(saved.count, std::nullopt);
      EXPECT_TRUE(saved.entries.empty());
    }
    // The input is only read.
    EXPECT_EQ(ReadText(in), HandWrittenProject("Multiply", c.element));
  }
}

// A tree saved for one effect loads into another, with a note.
TEST_F(Cli, ParamsOfAnotherEffectGetANote) {
  const fs::path in = Path("in.xml"), out = Path("out.xml");
  WriteText(in, HandWrittenProject("Flip Both"));
  const Outcome o = Run(
      {"params", "Lake", in.string(), "--load-only", "--out", out.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  // The note goes to standard error and leaves the exit code at 0; the entries must arrive
  // unchanged all the same.
  EXPECT_NE(o.err.find("parameters of \"Flip Both\""), std::string::npos)
      << o.err;
  EXPECT_EQ(ReadSaved(out).entries, ExpectedEntries());
  // The name's case alone is no reason for a note.
  WriteText(in, HandWrittenProject("LAKE"));
  // The whole of standard error must be empty here, so any other message would fail this too.
  // out.xml exists from the first run, and this one passes -y.
  EXPECT_EQ(Run({"params", "-y", "Lake", in.string(), "--load-only", "--out",
                 out.string()})
                .err,
            "");
}

TEST_F(Cli, ParamsErrors) {
  // EFFECT is still open when PROJECT closes, which makes the document malformed XML.
  WriteText(Path("bad.xml"), "<PROJECT><EFFECT></PROJECT>");
  WriteText(Path("good.xml"), HandWrittenProject("Lake"));
  // Shared by the cases and expected to be absent after each one, so no case starts with a
  // leftover output.
  const std::string out = Path("out.xml").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // 1 where a file is at fault (missing, malformed or not writable), 2 where the command line is
    // (unknown effect or loader, conflicting or missing arguments).
    int code;
    // A fragment to be found anywhere in standard error, not the full text.
    const char* message;
  } cases[] = {
      {"missing project",
       {"params", "Lake", Path("none.xml").string(), "--load-only", "--out",
        out},
       1,
       "does not exist"},
      {"missing --from",
       {"params", "Lake", out, "--from", Path("none.xml").string()},
       1,
       "does not exist"},
      {"malformed",
       {"params", "Lake", Path("bad.xml").string(), "--load-only", "--out",
        out},
       1,
       "malformed project file"},
      {"malformed --from",
       {"params", "Lake", out, "--from", Path("bad.xml").string(), "--via",
        "serialize2"},
       1,
       "malformed project file"},
      {"unwritable output",
       {"params", "Lake", Path("no/such/dir/out.xml").string()},
       1,
       "does not exist"},
      {"unknown effect",
       {"params", "Lakes", out, "--from", Path("good.xml").string()},
       2,
       "Repeating Cubes"},
      {"load-only without --out",
       {"params", "Lake", Path("good.xml").string(), "--load-only"},
       2,
       "--out"},
      {"output over its input",
       {"params", "Lake", Path("good.xml").string(), "--load-only", "--out",
        Path("good.xml").string()},
       2,
       "project file itself"},
      {"unknown loader",
       {"params", "Lake", out, "--via", "serialize3"},
       2,
       "serialize3"},
      {"missing arguments", {"params", "Lake"}, 2, "PROJECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  // One case names good.xml as both input and output; its content must have survived that and the
  // other runs.
  EXPECT_EQ(ReadText(Path("good.xml")), HandWrittenProject("Lake"));
}

// The module reads a character that is no hex digit as 0; a file given to
// the tool with one is refused, naming the entry, the character and its
// place (from 1, in characters), and nothing is written.
TEST_F(Cli, ParamsRefuseBadHex) {
  // Positions count characters, not bytes: in "01é2" the é takes two bytes and is reported at
  // position 3. That literal is split after \xA9 because a hex escape would otherwise take in the
  // following 2. The last case has valid digits throughout and fails on its length alone.
  struct Case {
    const char* data;
    const char* fault;
  } cases[] = {
      {"01g2", "'g' at position 3 is not a hex digit (0-9, A-F, a-f)"},
      {"0x0102", "'x' at position 2 is not a hex digit (0-9, A-F, a-f)"},
      {"01 02", "a space at position 3 is not a hex digit (0-9, A-F, a-f)"},
      {"01\xC3\xA9"
       "2",
       "'\xC3\xA9' (U+00E9) at position 3 is not a hex "
       "digit (0-9, A-F, a-f)"},
      {"\xF0\x9F\x98\x80"
       "zz",
       "'\xF0\x9F\x98\x80' (U+1F600) at position 1 is "
       "not a hex digit (0-9, A-F, a-f)"},
      {"010",
       "an odd number of hex digits (3); two make a byte, so the last "
       "has no partner"},
  };
  const fs::path in = Path("in.xml"), out = Path("out.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The first entry is valid and mixes upper and lower case, so the message has to skip it and
    // name entry 2, counted from 1.
    WriteText(in,
              "<PROJECT><EFFECT NAME=\"Lake\"><EFFECTPARAM "
              "EFFECTPARAMNUMBER=\"2\"><EFFECTPARAMVALUE EFFECTPARAMNAME=\"a\" "
              "EFFECTPARAMDATATYPE=\"3\" EFFECTPARAMDATA=\"0A0b0C0d\"/>"
              "<EFFECTPARAMVALUE EFFECTPARAMNAME=\"level\" "
              "EFFECTPARAMDATATYPE=\"3\" EFFECTPARAMDATA=\"" +
                  std::string(c.data) +
                  "\"/></EFFECTPARAM></EFFECT></PROJECT>");
    // Compared in full below, so the wording, the path and the quoted data all have to match, and
    // nothing else may be printed.
    const std::string message = "quorvantix: " + in.string() +
                                ": entry 2 (\"level\"), EFFECTPARAMDATA \"" +
                                c.data + "\": " + c.fault + "\n";
    // The faulty file is given once as the --from source and once as the project of a --load-only
    // run, so both ways in must refuse it with the same message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"params", "Lake", out.string(), "--from",
                                   in.string()},
          std::vector<std::string>{"params", "Lake", in.string(), "--load-only",
                                   "--out", out.string(), "--via",
                                   "serialize2"}}) {
      const Outcome o = Run(args);
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.err, message);
      EXPECT_EQ(o.out, "");
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// A count the file cannot back is refused before the table is made, by
// either loader, and nothing is written.
TEST_F(Cli, ParamsRefuseACountTheFileCannotHold) {
  const fs::path in = Path("in.xml"), out = Path("out.xml");
  // The file written below holds a single value element, so each of these counts exceeds it.
  // 2147483647 is the largest value of a signed 32-bit integer.
  for (const char* count : {"4000000", "2147483647", "1026"}) {
    SCOPED_TRACE(count);
    WriteText(in, std::string("<PROJECT><EFFECT NAME=\"Lake\"><EFFECTPARAM "
                              "EFFECTPARAMNUMBER=\"") +
                      count +
                      "\"><EFFECTPARAMVALUE EFFECTPARAMNAME=\"a\" "
                      "EFFECTPARAMDATATYPE=\"7\"/></EFFECTPARAM></EFFECT>"
                      "</PROJECT>");
    for (const char* via : {"serialize", "serialize2"}) {
      // No -y is needed on any pass, since a refused run must not have created out.xml.
      const Outcome o = Run({"params", "Lake", in.string(), "--load-only",
                             "--out", out.string(), "--via", via});
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.err, "quorvantix: " + in.string() + ": EFFECTPARAMNUMBER \"" +
                           count +
                           "\" claims more entries than the file holds or "
                           "the effect takes\n");
      EXPECT_EQ(o.out, "");
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

TEST_F(Cli, ParamsHelp) {
  const Outcome o = Run({"params", "--help"});
  EXPECT_EQ(o.code, 0);
  for (const char* option : {"EFFECT", "PROJECT", "--from", "--out",
                             "--load-only", "--via", "serialize2"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  // The general help must mention the command too, not just the command's own help.
  EXPECT_NE(Run({"--help"}).out.find("params"), std::string::npos);
}

}  // namespace
}  // namespace qvx::host
