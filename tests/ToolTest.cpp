// The velxml command-line tool, run as a program: exit codes and messages of every
// subcommand, the canonical JSON of `tree --json`, and the sample documents through import and
// roundtrip. The text helpers behind its views are tested directly as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentCompare.h"
#include "Progress.h"
#include "TextEscape.h"
#include "ToolRun.h"
#include "VELXMLVersion.h"

namespace {

using velxml_test::DocumentsMatch;
using velxml_test::ReadTextFile;

using velxml_test::ReadFile;
using velxml_test::RunTool;
using velxml_test::ScratchDir;
using velxml_test::ToolRun;
using velxml_test::WriteFile;

std::string Example(const char* name) {
    return std::string(VELXML_EXAMPLES_DIR) + "/" + name;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A test
// that expects two lines thereby also expects the second one to be ended.
std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// ---------------------------------------------------------------------------------------------
// Text helpers

struct EscapeCase {
    const char* name;
    // Built from a literal through a C string, so a case cannot hold a NUL byte: the text would
    // end there.
    std::string input;
    std::string expected;
};

// Hands over a C string, so a text with a NUL byte inside would be escaped up to that byte. The
// helper appends, which is why out starts empty and holds just the one escaped string.
std::string Json(const std::string& text) {
    std::string out;
    AppendJsonString(out, text.c_str());
    return out;
}

// Unlike Json, passes the string itself rather than its C string.
std::string Quoted(const std::string& text) {
    std::string out;
    AppendQuotedText(out, text);
    return out;
}

TEST(ToolTextEscape, JsonStringsFollowTheCanonicalByteRules) {
    const EscapeCase cases[] = {
        {"empty", "", "\"\""},
        {"plain ASCII passes", "Pad.1 <a & b>/'x'", "\"Pad.1 <a & b>/'x'\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"controls in lower-case hex", "\x01\t\n\r\x1f", "\"\\u0001\\u0009\\u000a\\u000d\\u001f\""},
        {"DEL", "\x7f", "\"\\u007f\""},
        {"bytes 0x80-0xFF become U+0080-U+00FF", "\x80\xff", "\"\xc2\x80\xc3\xbf\""},
        {"UTF-8 is taken byte by byte", "\xc3\xa9", "\"\xc3\x83\xc2\xa9\""},
        {"slash and other JSON specials unescaped", "/\b", "\"/\\u0008\""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Json(c.input), c.expected) << c.name;
}

// A null text gives the bare word null, while the empty text gives a pair of quotes. The tree
// tests depend on the difference: an empty-element tag has a null content, an element with a start
// and an end tag an empty one.
TEST(ToolTextEscape, JsonNullTextIsNull) {
    std::string out;
    AppendJsonString(out, nullptr);
    EXPECT_EQ(out, "null");
}

TEST(ToolTextEscape, QuotedTextsKeepUtf8AndNeutraliseTerminalControls) {
    // The literal of the stray byte is split before its b because a hex escape takes every hex
    // digit that follows it: written in one piece, \xffb would be a single escape too large for a
    // char.
    const EscapeCase cases[] = {
        {"valid UTF-8 passes", "Esquisse \xc3\xa9 \xe5\x9f\xba",
         "\"Esquisse \xc3\xa9 \xe5\x9f\xba\""},
        {"line ends and tabs", "a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {"escape sequence start", "\x1b[31m", "\"\\u001b[31m\""},
        {"C1 control", "\xc2\x9b", "\"\\u009b\""},
        {"stray byte",
         "a\xff"
         "b",
         "\"a\\xffb\""},
        {"overlong form", "\xc0\xaf", "\"\\xc0\\xaf\""},
        {"encoded surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
        {"cut sequence at the end", "\xe5\x9f", "\"\\xe5\\x9f\""},
        {"quote and backslash", "\"\\", "\"\\\"\\\\\""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Quoted(c.input), c.expected) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Command line

TEST(ToolCommandLine, UsageErrorsExitWithTwoAndAOneLineHint) {
    // Each row is what follows the program's name; the empty one runs the tool with no arguments
    // at all. Besides unknown words and wrong operand counts, the rows hold an option without its
    // value and an output named twice, where -ob.xml and --output=c.xml count as the same option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--frobnicate"},
        {"tree"},
        {"tree", "a.xml", "b.xml"},
        {"tree", "--bogus", "a.xml"},
        {"write", "a.xml"},
        {"import"},
        {"roundtrip", "a.xml", "-o"},
        {"demo", "extra"},
        {"demo", "--json"},
        {"demo", "-o", "a.xml", "-o", "b.xml"},
        {"roundtrip", "a.xml", "-ob.xml", "--output=c.xml"},
        {"--version", "extra"},
        {"--help", "frobnicate"},
        {"--help", "demo", "tree"},
    };
    // All runs share one folder: RunTool truncates its capture files at each start and reads them
    // before it returns, so no run sees the output of the one before.
    const std::string dir = ScratchDir();
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        const ToolRun run = RunTool(args, dir);
        // Exit code 2 is kept for a wrong command line; a correct one whose work fails exits with
        // 1, as the tests of unreadable inputs expect.
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_TRUE(run.out.empty()) << shown;
        // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
        // with". The same idiom is used throughout these tests.
        EXPECT_EQ(run.err.rfind("velxml: ", 0), 0u) << shown << ": " << run.err;
        // Two ended lines: the message itself and the usage hint, whose place at the start of a
        // line is checked next.
        EXPECT_EQ(CountLines(run.err), 2u) << shown << ": " << run.err;
        EXPECT_NE(run.err.find("\nusage: velxml "), std::string::npos) << shown << ": " << run.err;
    }
}

TEST(ToolCommandLine, HelpAndVersionGoToStandardOutput) {
    const std::string dir = ScratchDir();
    const ToolRun version = RunTool({"--version"}, dir);
    EXPECT_EQ(version.exitCode, 0);
    // The expected version comes from the library's own function, so the test needs no change when
    // the version does. The whole output is compared, line end included.
    EXPECT_EQ(version.out, std::string("velxml ") + VELXMLGetVersion() + "\n");

    const ToolRun overview = RunTool({"--help"}, dir);
    EXPECT_EQ(overview.exitCode, 0);
    for (const char* name : {"demo", "import", "roundtrip", "tree", "write"}) {
        // The two blanks before the name and the one after it match an entry of the command list,
        // not the same word inside a sentence.
        EXPECT_NE(overview.out.find(std::string("  ") + name + " "), std::string::npos) << name;
        const ToolRun help = RunTool({name, "--help"}, dir);
        EXPECT_EQ(help.exitCode, 0) << name;
        EXPECT_EQ(help.out.rfind(std::string("usage: velxml ") + name, 0), 0u) << help.out;
        EXPECT_TRUE(help.err.empty()) << name;
        // Both ways of asking for a subcommand's help have to give the same bytes, so the text can
        // be changed for one only together with the other.
        const ToolRun asked = RunTool({"--help", name}, dir);
        EXPECT_EQ(asked.exitCode, 0) << name;
        EXPECT_EQ(asked.out, help.out) << name;
    }
}

TEST(ToolCommandLine, FolderInputsAreRefusedInOneWording) {
    const std::string dir = ScratchDir();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"import", dir}, {"roundtrip", dir}, {"tree", dir}, {"write", dir, dir + "/o.xml"}}) {
        // On Linux a folder can be opened for reading and the first read is what fails, so the
        // subcommands have to check the read and not the opening alone. The write case names an
        // output as well, since without it the run would end as a usage error.
        const ToolRun run = RunTool(args, dir);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        // The wording after the second colon is the system's own text for the error, and the path
        // stands in quotes as it was given.
        EXPECT_NE(run.err.find("velxml: \"" + dir + "\": cannot read: Is a directory\n"),
                  std::string::npos)
            << args[0] << ": " << run.err;
    }
}

// "-" is standard input for FILE and IN, standard output for OUT and -o.
TEST(ToolCommandLine, DashIsStandardInputAndOutput) {
    const std::string dir = ScratchDir();
    const std::string feature = Example("bracket.feature.xml");
    WriteFile(dir + "/in.xml", "<a x=\"1\"><b/>t</a>");

    // The two empty arguments leave standard error and output captured in files of dir; the fifth
    // is the file that becomes the tool's standard input.
    const ToolRun import = RunTool({"import", "-"}, dir, {}, {}, feature);
    EXPECT_EQ(import.exitCode, 0) << import.err;
    const ToolRun importFile = RunTool({"import", feature}, dir);
    // The summary's first line begins with the name of its input, which differs between the two
    // runs. From the colon on they must agree, so the expected text is the new name followed by
    // the rest of the file's summary.
    const std::size_t header = importFile.out.find(": 12 features");
    // Has to stop the test here: substr with npos as its start would throw.
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(import.out, "imported standard input" + importFile.out.substr(header));

    const ToolRun tree = RunTool({"tree", "--json", "-"}, dir, {}, {}, feature);
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_EQ(tree.out, RunTool({"tree", "--json", feature}, dir).out);

    // The run from file to file gives the reference that the runs from standard input and to
    // standard output are held against.
    ASSERT_EQ(RunTool({"write", dir + "/in.xml", dir + "/file.xml"}, dir).exitCode, 0);
    const ToolRun fromInput =
        RunTool({"write", "-", dir + "/stdin.xml"}, dir, {}, {}, dir + "/in.xml");
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
    EXPECT_EQ(ReadFile(dir + "/stdin.xml"), ReadFile(dir + "/file.xml"));
    const ToolRun toOutput = RunTool({"write", dir + "/in.xml", "-"}, dir);
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.err;
    EXPECT_EQ(toOutput.out, ReadFile(dir + "/file.xml"));

    // Covers the dash both as a word of its own after -o and joined to it.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"demo", "-o", "-"}, {"roundtrip", feature, "-o-"}}) {
        const ToolRun run = RunTool(args, dir);
        EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out.rfind("<? xml version=\"1.0\" ?> \n<Class Uuid=\"", 0), 0u) << args[0];
        EXPECT_FALSE(std::filesystem::exists(dir + "/-")) << args[0];
    }
}

// ---------------------------------------------------------------------------------------------
// tree and write

struct JsonCase {
    const char* name;
    std::string document;
    // The whole of standard output, the line end after the object included.
    std::string json;
};

// Shows how text is divided. "content" joins all text directly in an element, "firstContent" is
// the part before its first child, and "fatherNodeContent" is the text of the parent that follows
// the element. In the first case a has t, 01, 7F and E9 as content and t, 01 as first content,
// while 7F and E9 belong to b. The text after the root is kept as the root's "fatherNodeContent".
TEST(ToolTree, JsonIsTheCanonicalFormOnOneLine) {
    // The tag of an empty element keeps its slash, hence "b/". The header is read as an element
    // named "?" with the attribute pair xml and 1.0; nothing closes it, so the rest of the
    // document becomes its child.
    const JsonCase cases[] = {
        {"controls, high bytes, empty-element tag, top-level text",
         "<a x=\"1\" y=\"p\\q\t\x80\">t\x01<b/>\x7f\xe9</a>tail",
         "{\"tag\":\"a\",\"attributes\":[[\"x\",\"1\"],[\"y\",\"p\\\\q\\u0009\xc2\x80\"]],"
         "\"content\":\"t\\u0001\\u007f\xc3\xa9\",\"firstContent\":\"t\\u0001\","
         "\"fatherNodeContent\":\"tail\",\"children\":[{\"tag\":\"b/\",\"attributes\":[],"
         "\"content\":null,\"firstContent\":null,\"fatherNodeContent\":\"\\u007f\xc3\xa9\","
         "\"children\":[]}]}\n"},
        {"a feature document's header holds every element",
         "<? xml version=\"1.0\" ?> \n<Class Uuid=\"u1\" > \n<SpecAttribute Name=\"L\" > \n"
         "<Value Value=\"1\" Modified=\"No\" /> \n</SpecAttribute>\n</Class>\n",
         "{\"tag\":\"?\",\"attributes\":[[\"xml\",\"1.0\"]],\"content\":\" \\u000a\\u000a\","
         "\"firstContent\":\" \\u000a\",\"fatherNodeContent\":null,\"children\":["
         "{\"tag\":\"Class\",\"attributes\":[[\"Uuid\",\"u1\"]],\"content\":\" \\u000a\\u000a\","
         "\"firstContent\":\" \\u000a\",\"fatherNodeContent\":\"\\u000a\",\"children\":["
         "{\"tag\":\"SpecAttribute\",\"attributes\":[[\"Name\",\"L\"]],"
         "\"content\":\" \\u000a \\u000a\",\"firstContent\":\" \\u000a\","
         "\"fatherNodeContent\":\"\\u000a\",\"children\":[{\"tag\":\"Value\",\"attributes\":"
         "[[\"Value\",\"1\"],[\"Modified\",\"No\"]],\"content\":null,\"firstContent\":null,"
         "\"fatherNodeContent\":\" \\u000a\",\"children\":[]}]}]}]}\n"},
        {"an element with nothing inside has an empty content", "<e></e>",
         "{\"tag\":\"e\",\"attributes\":[],\"content\":\"\",\"firstContent\":null,"
         "\"fatherNodeContent\":null,\"children\":[]}\n"},
    };
    const std::string dir = ScratchDir();
    for (const JsonCase& c : cases) {
        WriteFile(dir + "/in.xml", c.document);
        const ToolRun run = RunTool({"tree", "--json", dir + "/in.xml"}, dir);
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.json) << c.name;
    }
}

// With --json a failed run still prints one valid JSON value, null, so a reader of the output need
// not treat it separately; the outline prints nothing. The paths cover an empty file, a file
// without an element, a missing file and a folder.
TEST(ToolTree, NoTreePrintsNullAndExitsWithOne) {
    const std::string dir = ScratchDir();
    WriteFile(dir + "/empty.xml", "");
    WriteFile(dir + "/text.xml", "no element here\n");
    for (const std::string& path :
         {dir + "/empty.xml", dir + "/text.xml", dir + "/missing.xml", dir}) {
        const ToolRun json = RunTool({"tree", "--json", path}, dir);
        EXPECT_EQ(json.exitCode, 1) << path;
        EXPECT_EQ(json.out, "null\n") << path;
        EXPECT_EQ(json.err.rfind("velxml: ", 0), 0u) << json.err;
        const ToolRun outline = RunTool({"tree", path}, dir);
        EXPECT_EQ(outline.exitCode, 1) << path;
        EXPECT_TRUE(outline.out.empty()) << path;
    }
}

TEST(ToolTree, OutlineShowsElementsAttributesAndTextIndented) {
    const std::string dir = ScratchDir();
    // The text before b is shown whole, with its line end and escape byte made visible. The lone
    // line end after b gets no line in the outline, and b appears without the slash its tag has in
    // the JSON form.
    WriteFile(dir + "/in.xml", "<a k=\"v\">\n  hello\x1b<b n=\"1\"/>\n</a>");
    const ToolRun run = RunTool({"tree", dir + "/in.xml"}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "a k=\"v\"\n"
              "  text \"\\n  hello\\u001b\"\n"
              "  b n=\"1\"\n");
}

// Without a limit, two blanks per level would add up to 24,995,000 bytes for 5000 nested elements.
// Indentation therefore stops at 64 levels, and deeper elements carry their level as a number
// instead.
TEST(ToolTree, OutlineIndentationStopsGrowingForDeepTrees) {
    const std::string dir = ScratchDir();
    const std::size_t depth = 5000;
    std::string document;
    // The tags are never closed, so each element nests in the one before it and the tree is as
    // deep as the document has tags.
    for (std::size_t i = 0; i < depth; ++i) document += "<a>";
    WriteFile(dir + "/deep.xml", document);
    const ToolRun run = RunTool({"tree", dir + "/deep.xml"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One line per element, each at most 64 levels of indentation and its depth long.
    EXPECT_EQ(CountLines(run.out), depth);
    // The longest line has 128 blanks and the 9 bytes of "[4999] a" with its line end, 137 in all,
    // which stays below the 140 allowed per line.
    EXPECT_LT(run.out.size(), depth * (2 * 64 + 12));
    // The root is level 0, so level 64 is the last shown by blanks alone. Level 65 has the same
    // 128 blanks and its number, and the last of the 5000 elements is level 4999.
    EXPECT_NE(run.out.find("\n" + std::string(2 * 64, ' ') + "a\n"), std::string::npos);
    EXPECT_NE(run.out.find("\n" + std::string(2 * 64, ' ') + "[65] a\n"), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - 9), "[4999] a\n");
}

TEST(ToolWrite, WritesTheTreeWithTheLibraryWriter) {
    const std::string dir = ScratchDir();
    WriteFile(dir + "/in.xml", "<a x=\"1\"><b y=\"2\" z=\"3\"/>t</a>");
    const ToolRun run = RunTool({"write", dir + "/in.xml", dir + "/out.xml"}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    // The layout depends on the number of attributes: a single one stays on the tag's line, while
    // two go on lines of their own after a tab, with the closing bracket on the next line. The
    // empty-element tag comes back as a start and an end tag.
    EXPECT_EQ(ReadFile(dir + "/out.xml"), "<a x=\"1\"><b\n\ty=\"2\"\n\tz=\"3\"\n></b>t</a>");
}

TEST(ToolWrite, UnreadableInputOrUnwritableOutputExitsWithOne) {
    const std::string dir = ScratchDir();
    WriteFile(dir + "/in.xml", "<a/>");
    WriteFile(dir + "/text.xml", "no element");
    // The first two rows fail on the input, the last two on the output. /dev/full can be opened,
    // but every write to it fails for lack of space.
    const std::vector<std::vector<std::string>> cases = {
        {dir + "/missing.xml", dir + "/out.xml"},
        {dir + "/text.xml", dir + "/out.xml"},
        {dir + "/in.xml", dir + "/no/such/folder/out.xml"},
        {dir + "/in.xml", "/dev/full"},  // the write error shows when the file is closed
    };
    for (const auto& operands : cases) {
        const ToolRun run = RunTool({"write", operands[0], operands[1]}, dir);
        EXPECT_EQ(run.exitCode, 1) << operands[0] << " " << operands[1];
        EXPECT_EQ(run.err.rfind("velxml: ", 0), 0u) << run.err;
    }
    // Both rows that name this file have an input that gives no tree, so the output must not be
    // created before the input has been parsed.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.xml"));
}

// A feature document of about size bytes: one feature with a long list of doubles.
std::string LargeDocument(std::size_t size) {
    // Appends whole value elements until size is reached, so the result exceeds size by less than
    // one value plus the end tags. At 54 bytes per value, 6 MiB make well over 100,000 of them.
    std::string text =
        "<? xml version=\"1.0\" ?> \n<Class Uuid=\"u1\" Name=\"Big\" Type=\"Sketch\" > \n"
        "<SpecAttribute Name=\"Points\" Type=\"Double\" MultiValuated=\"Yes\" > \n";
    while (text.size() < size)
        text += "<Value Value=\"1.25000000000000e+02\" Modified=\"No\" /> \n";
    return text + "</SpecAttribute>\n</Class>\n";
}

// What a run of the tool with standard error on a pseudo-terminal of that width shows there.
std::string ShownOnTerminal(const std::vector<std::string>& args, const std::string& dir,
                            unsigned short columns, ToolRun& run) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test program.
    // When none can be had, the returned text is a marker that the caller compares with to skip,
    // and run stays as it was.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0) return "no pseudo-terminal";
    // The other end of the terminal, which the tool gets, cannot be opened until both of these
    // calls have been made.
    grantpt(terminal);
    unlockpt(terminal);
    // The width has to be set before the tool starts, as nothing changes it during the run.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(terminal, TIOCSWINSZ, &size);
    // Given as the error path, the terminal is opened by RunTool without creating or truncating
    // it, and run.err stays empty: what the tool shows arrives at this end. RunTool waits for the
    // tool to exit before anything is read here, so the display has to fit in the terminal's
    // buffer.
    run = RunTool(args, dir, ptsname(terminal));
    std::string seen;
    char buffer[4096];
    // Non-blocking, so that the loop ends when nothing is left instead of waiting for more. A read
    // then gives zero or an error, and either one ends the loop.
    const int flags = fcntl(terminal, F_GETFL);
    fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    return seen;
}

// The lines drawn on the terminal: the pieces between redraws, which must never wrap.
std::vector<std::string> DrawnLines(const std::string& seen) {
    // Text before the first redraw is left out, and a redraw with nothing after it, which just
    // erases the line, adds no entry. A redraw, "ab" and another redraw give one line: the first
    // piece runs from byte 4 to byte 6, and the second starts at the end of the text and is empty.
    std::vector<std::string> lines;
    const std::string redraw = "\r\033[K";
    for (std::size_t at = seen.find(redraw); at != std::string::npos;) {
        const std::size_t next = seen.find(redraw, at + redraw.size());
        const std::size_t begin = at + redraw.size();
        std::string line =
            seen.substr(begin, next == std::string::npos ? std::string::npos : next - begin);
        if (!line.empty()) lines.push_back(line);
        at = next;
    }
    return lines;
}

// Each case is run with standard error on a terminal 50 columns wide; what is drawn there is then
// split into lines, and each is checked for width, prefix and figures.
TEST(ToolProgress, LargeDocumentsShowProgressOnATerminalOnly) {
    const std::string dir = ScratchDir();
    // Long enough, with the folder in front, that it can never fit in 50 columns, so each phase
    // has to cut it.
    const std::string large = dir + "/a-document-with-a-rather-long-name-of-its-own.xml";
    WriteFile(large, LargeDocument(6u << 20));

    // Standard error goes to a file here, so no progress may be written to it. Its standard output
    // is also the reference for the run on a terminal.
    const ToolRun toFile = RunTool({"tree", "--json", large}, dir);
    EXPECT_EQ(toFile.exitCode, 0);
    EXPECT_TRUE(toFile.err.empty()) << toFile.err;

    struct PhaseCase {
        std::vector<std::string> args;
        const char* figures;  // what the phase counts
    };
    // Each subcommand is recognised by other figures: elapsed seconds for tree, features done for
    // import, megabytes written for write.
    const PhaseCase cases[] = {
        {{"tree", "--json", large}, " s"},
        {{"import", large}, " of 1 features"},
        {{"write", large, dir + "/out.xml"}, " MB of "},
    };
    for (const PhaseCase& c : cases) {
        ToolRun shown;
        const std::string seen = ShownOnTerminal(c.args, dir, 50, shown);
        // A missing terminal is a matter of the system the test runs on, not of the tool, so the
        // test is skipped and does not fail.
        if (seen == "no pseudo-terminal") GTEST_SKIP() << seen;
        EXPECT_EQ(shown.exitCode, 0) << c.args[0];
        if (c.args[0] == "tree") {
            EXPECT_EQ(shown.out, toFile.out);
        }
        const std::vector<std::string> lines = DrawnLines(seen);
        ASSERT_FALSE(lines.empty()) << c.args[0] << ": " << seen;
        // The figures need to appear in one line at least, since lines of other phases, such as
        // parsing before an import, show different ones.
        bool counted = false;
        for (const std::string& line : lines) {
            // One column stays free, because a character in the last one could make the terminal
            // wrap and the next redraw would then clear the wrong line. The size is in bytes,
            // which equals columns as long as the name is ASCII.
            EXPECT_LT(line.size(), 50u) << c.args[0] << ": " << line;
            EXPECT_EQ(line.rfind("velxml: ", 0), 0u) << line;
            counted = counted || line.find(c.figures) != std::string::npos;
        }
        EXPECT_TRUE(counted) << c.args[0] << ": " << seen;
        // The name is cut at its start; the display is erased when the phase ends.
        EXPECT_EQ(seen.find("a-document-with"), std::string::npos) << seen;
        // Where the cut falls follows from the columns left beside the phase and its figures, so
        // another width or file name calls for another text here.
        EXPECT_NE(seen.find("...-its-own.xml\""), std::string::npos) << seen;
        // The redraw sequence is four bytes long. The check above that lines were drawn ensures
        // that seen has at least that many.
        EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K");
    }
}

// A line may take one column less than the width. For 37 columns that is 36: "velxml: parsing "
// takes 16 and the figures with their two blanks 7, which leaves 13 for the name, three dots and
// its last ten characters.
TEST(ToolProgress, LineFitsTheWidthByCuttingTheNameOnly) {
    struct FitCase {
        const char* name;
        std::string file;
        int columns;
        std::string expected;
    };
    // Width is counted in characters, not bytes. At 33 columns the name has 9: three dots, one é
    // and the five characters of its end, although the é is two bytes. At 27 just the dots fit,
    // and at 20 the line is cut after 19 characters, so the figures are lost.
    const FitCase cases[] = {
        {"fits whole", "\"a.xml\"", 80, "velxml: parsing \"a.xml\"  1.0 s"},
        {"name loses its start", "\"/long/folder/a.xml\"", 37,
         "velxml: parsing ...der/a.xml\"  1.0 s"},
        {"cut at a character boundary", "\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.xml\"", 33,
         "velxml: parsing ...\xc3\xa9.xml\"  1.0 s"},
        {"no room for the name", "\"a.xml\"", 27, "velxml: parsing ...  1.0 s"},
        {"no room for the figures: the end goes", "\"a.xml\"", 20, "velxml: parsing ..."},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(FitProgressLine("parsing", c.file, "1.0 s", c.columns), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// demo, import and roundtrip

TEST(ToolDemo, WritesTheSampleFeatureDocument) {
    const std::string dir = ScratchDir();
    const ToolRun run = RunTool({"demo"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(run.out.rfind("<? xml version=\"1.0\" ?> \n<Class Uuid=\"", 0), 0u);
    EXPECT_NE(run.out.find(" Name=\"Bracket\" Type=\"Part\" "), std::string::npos);
    // The apostrophe alias: placeholder in plain form, the full text in Base64.
    EXPECT_NE(run.out.find("Name=\"BasePad\" Type=\"Pad\" Alias=\"VALUE_NOT_REPRESENTABLE_WITH_"),
              std::string::npos);
    // Literals of the three kinds, a list of doubles, booleans and octets.
    for (const char* piece :
         {"Literal=\"1\"", "Type=\"Integer\" MultiValuated=\"No\"",
          "Type=\"String\" MultiValuated=\"No\"", "Type=\"Double\" MultiValuated=\"Yes\"",
          "Type=\"Boolean\" MultiValuated=\"Yes\"", "Type=\"Binary\" MultiValuated=\"Yes\"",
          "ValUpdateStamp=\""}) {
        // Each piece is searched for on its own, so their order and the elements they stand in are
        // not checked.
        EXPECT_NE(run.out.find(piece), std::string::npos) << piece;
    }
    // The long notes: a Base64 value longer than 2047 bytes.
    const std::size_t notes = run.out.find("<SpecAttribute Name=\"Notes\"");
    ASSERT_NE(notes, std::string::npos);
    // 20 is the length of the searched text with its opening quote, so base64 is the first
    // character of the value and the distance to the next quote is the value's length.
    const std::size_t base64 = run.out.find("Base64EncodedValue=\"", notes) + 20;
    EXPECT_GT(run.out.find('"', base64) - base64, 2047u);

    const ToolRun toFile = RunTool({"demo", "-o", dir + "/demo.xml"}, dir);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_TRUE(toFile.out.empty());
    EXPECT_TRUE(DocumentsMatch(run.out, ReadFile(dir + "/demo.xml")));
}

TEST(ToolDemo, SampleDocumentsInExamplesAreWhatTheDemoWrites) {
    const std::string dir = ScratchDir();
    // The two runs also cover the other spellings of the output option, --output= and -o with the
    // path joined to it.
    const ToolRun feature = RunTool({"demo", "--output=" + dir + "/feature.xml"}, dir);
    const ToolRun container = RunTool({"demo", "--container", "-o" + dir + "/container.xml"}, dir);
    ASSERT_EQ(feature.exitCode, 0) << feature.err;
    ASSERT_EQ(container.exitCode, 0) << container.err;
    // A change to what the demo writes makes this fail until the examples are written anew with
    // the command in the message.
    EXPECT_TRUE(
        DocumentsMatch(ReadFile(Example("bracket.feature.xml")), ReadFile(dir + "/feature.xml")))
        << "regenerate with: velxml demo -o examples/bracket.feature.xml";
    EXPECT_TRUE(DocumentsMatch(ReadFile(Example("bracket.container.xml")),
                               ReadFile(dir + "/container.xml")))
        << "regenerate with: velxml demo --container -o examples/bracket.container.xml";
}

TEST(ToolDemo, ContainerDocumentHoldsEveryMemberUnderPackage) {
    const std::string dir = ScratchDir();
    const ToolRun run = RunTool({"demo", "--container"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("<? xml version=\"1.0\" ?> \n<Package Uuid=\"", 0), 0u);
    EXPECT_NE(run.out.find("UseNames=\"StandardParts\"  > \n"), std::string::npos);
    // The last 11 bytes are the end tag and its line end, so nothing may follow the root element.
    EXPECT_EQ(run.out.substr(run.out.size() - 11), "</Package>\n");
}

TEST(ToolOutput, UnwritableOutputExitsWithOne) {
    const std::string dir = ScratchDir();
    const ToolRun toFile = RunTool({"demo", "-o", dir + "/no/such/folder/demo.xml"}, dir);
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_EQ(toFile.err.rfind("velxml: ", 0), 0u) << toFile.err;
    // A full device: the error shows when the buffered output is flushed.
    const std::string document = Example("bracket.feature.xml");
    // These runs have real results to print; the ones in texts below print just help or a version.
    // Both kinds have to notice that standard output took nothing and exit with 1.
    const std::vector<std::vector<std::string>> toFullDevice = {{"demo"},
                                                                {"import", document},
                                                                {"roundtrip", document},
                                                                {"tree", document},
                                                                {"tree", "--json", document}};
    const std::vector<std::vector<std::string>> texts = {
        {"--help"}, {"--version"}, {"tree", "--help"}, {"--help", "demo"}};
    for (const auto& args : texts) {
        // The empty error path keeps standard error in a file, so the message can still be read
        // while standard output goes to the full device.
        const ToolRun run = RunTool(args, dir, {}, "/dev/full");
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.err.find("velxml: standard output: cannot write"), std::string::npos)
            << args[0] << ": " << run.err;
    }
    for (const auto& args : toFullDevice) {
        const ToolRun run = RunTool(args, dir, {}, "/dev/full");
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.err.find("velxml: standard output: cannot write"), std::string::npos)
            << args[0] << ": " << run.err;
    }
}

TEST(ToolImport, SummarisesTheSampleFeatureDocument) {
    const std::string dir = ScratchDir();
    const ToolRun run = RunTool({"import", Example("bracket.feature.xml")}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The reference that stays open leads into a catalog that this run is not given. It is
    // counted, in the singular for one, and listed with its target, but does not make the import
    // fail.
    EXPECT_NE(run.out.find(": 12 features, 1 unresolved reference, 0 log records\n"),
              std::string::npos)
        << run.out;
    for (const char* piece :
         {"feature \"Bracket\"  type Part  alias \"Halterung\"\n",
          "feature \"BasePad\"  type Pad  alias \"Pad de l'embase\"\n",
          "literal \"HoleCount\"  type IntegerLiteral  alias \"\"  value 4\n",
          "literal \"PadLength\"  type DoubleLiteral  alias \"\"  value 20\n",
          "  Points        Double[8]     0, 0, 80, 0, 80, 40, 0, 40\n",
          "-> \"BaseSketch\" (Sketch)", "[IN]", "[OUT]",
          "unresolved references:\n  \"MountingHoles\".\"Fastener\" -> ", "\nerror log: none\n"}) {
        EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n" << run.out;
    }
}

// A container document is a whole model: without its catalog the reference into it stays
// unresolved and is reported by element and line; with --strict the document is refused.
TEST(ToolImport, ContainerDocumentLoadsAsAWholeModel) {
    const std::string dir = ScratchDir();
    const ToolRun run = RunTool({"import", Example("bracket.container.xml")}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(": 12 features, "), std::string::npos) << run.out;
    const std::string path = Example("bracket.container.xml");
    EXPECT_NE(run.err.find(path + ":2: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("catalog \"StandardParts\" not found"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("resolves to nothing"), std::string::npos) << run.err;

    const ToolRun strict = RunTool({"import", "--strict", path}, dir);
    EXPECT_EQ(strict.exitCode, 1);
    // A refused document gives no partial summary.
    EXPECT_TRUE(strict.out.empty());
    EXPECT_NE(strict.err.find("document refused"), std::string::npos) << strict.err;

    // The first value has no equals sign, so no file; the second has an empty name before it. Both
    // exit with 1 like a failed run, not with 2 like the usage errors.
    for (const char* bad : {"--catalog=StandardParts", "--catalog==x.xml"}) {
        const ToolRun wrong = RunTool({"import", bad, path}, dir);
        EXPECT_EQ(wrong.exitCode, 1) << bad;
        EXPECT_NE(wrong.err.find("expected NAME=FILE"), std::string::npos) << wrong.err;
    }
}

TEST(ToolImport, EveryTextOfTheSummaryIsCutWithItsLength) {
    const std::string dir = ScratchDir();
    // The length of every long text in the document, and the number expected in "(300000 bytes)".
    const std::size_t n = 300000;
    std::string base64Alias;
    // 100,000 groups of four letters, each decoding to three bytes, make an alias of 300,000
    // bytes. The count shown is thus that of the decoded text, not of the 400,000 letters in the
    // document.
    for (std::size_t i = 0; i < n / 3; ++i) base64Alias += "QUFB";  // "AAA" each
    // The alias is given twice, plainly as "x" and in Base64; the summary has to show the Base64
    // one. The attributes then place a long text in a name, in a reference target that no feature
    // has, and in a type.
    const std::string document =
        "<? xml version=\"1.0\" ?> \n<Class Uuid=\"u1\" Name=\"" + std::string(n, 'N') +
        "\" Type=\"" + std::string(n, 'T') + "\" Alias=\"x\" Base64EncodedAlias=\"" + base64Alias +
        "\" UpdateStamp=\"1\" MustBeRebuilt=\"0\" UpdateVersion=\"0\" > \n"
        "<SpecAttribute Name=\"" +
        std::string(n, 'K') +
        "\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Public\" UpdateFacet=\"NEUTRAL\" "
        "UpdateStamp=\"1\" > \n<Value Value=\"7\" Modified=\"No\" /> \n</SpecAttribute>\n"
        "<SpecAttribute Name=\"R\" Type=\"Shared\" MultiValuated=\"No\" Access=\"Public\" "
        "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"1\" > \n<Target TargetRef=\"" +
        std::string(n, 'Z') +
        "\" Modified=\"No\" /> \n</SpecAttribute>\n"
        "<SpecAttribute Name=\"B\" Type=\"" +
        std::string(n, 'Y') +
        "\" MultiValuated=\"No\" Access=\"Public\" UpdateFacet=\"NEUTRAL\" UpdateStamp=\"1\" > \n"
        "</SpecAttribute>\n</Class>\n";
    WriteFile(dir + "/long.xml", document);
    const ToolRun run = RunTool({"import", dir + "/long.xml"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 200);
    std::istringstream lines(run.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // The messages are cut as well, so that a failure does not print hundreds of thousands of
        // bytes.
        EXPECT_LT(line.size(), 400u) << line.substr(0, 200);
    }
    // Without this, an output of few or no lines would pass the loop above unnoticed.
    EXPECT_GT(count, 5u);
    for (const char* piece : {"alias \"AAAA", "...\" (300000 bytes)", "  type TTTT", "  KKKK",
                              "-> ZZZZ", "type=\"YYYY"}) {
        EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n"
                                                          << run.out.substr(0, 2000);
    }
}

TEST(ToolImport, UnreadableOrUnparsableInputExitsWithOne) {
    const std::string dir = ScratchDir();
    WriteFile(dir + "/text.xml", "no element");
    // One file can be read but holds no element, the other cannot be opened; both subcommands have
    // to treat the two alike and leave standard output empty.
    for (const std::string& path : {dir + "/text.xml", dir + "/missing.xml"}) {
        for (const char* sub : {"import", "roundtrip"}) {
            const ToolRun run = RunTool({sub, path}, dir);
            EXPECT_EQ(run.exitCode, 1) << sub << " " << path;
            EXPECT_TRUE(run.out.empty()) << sub << " " << path;
            EXPECT_EQ(run.err.rfind("velxml: ", 0), 0u) << run.err;
        }
    }
}

// A valid document that the tool has too little memory for is reported as that, not as a
// document without an element. The limit on the address space cannot be combined with the
// sanitizers' shadow memory, so the case runs in the plain builds only.
// g++ says a sanitizer is on through __SANITIZE_*, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELXML_TOOL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The query stands in an #if of its own because a preprocessor that lacks __has_feature cannot
// parse the call, even behind a defined() in the same condition.
#define VELXML_TOOL_SANITIZED 1
#endif
#endif

TEST(ToolImport, RunningOutOfMemoryIsReportedAsSuch) {
#ifdef VELXML_TOOL_SANITIZED
    GTEST_SKIP() << "a limited address space leaves no room for the sanitizer's shadow memory";
#else
    const std::string dir = ScratchDir();
    std::string document = "<? xml version=\"1.0\" ?> \n";
    for (int i = 0; i < 150000; ++i) {
        document += "<Class Uuid=\"" + std::to_string(i) +
                    "\" Name=\"P\" Type=\"Part\" > \n"
                    "<SpecAttribute Name=\"N\" Type=\"Integer\" MultiValuated=\"No\" > \n"
                    "<Value Value=\"1\" Modified=\"No\" /> \n</SpecAttribute>\n</Class>\n";
    }
    const std::string path = dir + "/large.xml";
    WriteFile(path, document);
    // Assigning a new string gives the memory back, which clear() need not do. The limit set below
    // holds for the test program too, so its own share of the address space is kept small.
    document = std::string();
    // Less than parsing these 25 MB takes; the tool itself starts in it.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    for (const char* sub : {"import", "roundtrip", "tree"}) {
        // A copy with a lower soft limit: the hard limit stays, since a process without privileges
        // could not raise it again afterwards.
        struct rlimit limited = before;
        limited.rlim_cur = rlim_t{120} << 20;
        // The tool inherits the limit from the test program, so it is set around the run and taken
        // back at once. No check that could leave the test may stand between the two calls, or
        // later tests would run with the low limit.
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
        const ToolRun run = RunTool({sub, path}, dir);
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
        EXPECT_EQ(run.exitCode, 1) << sub;
        EXPECT_NE(run.err.find("out of memory"), std::string::npos) << sub << ": " << run.err;
    }
#endif
}

// The document that a fresh container can give back: value elements whose target is not a
// feature element of the document are dropped, and a single-valued attribute element left
// without a value element with them.
std::string WithoutUnresolvedReferences(const std::string& document) {
    // First pass: collects the identifiers of all feature elements, so that a reference to a
    // feature further down in the document is known as well when the lines are read.
    std::set<std::string> features;
    for (std::size_t at = document.find("<Class Uuid=\""); at != std::string::npos;
         at = document.find("<Class Uuid=\"", at + 1)) {
        // 13 is the length of the searched text with its opening quote, and 36 that of a UUID in
        // its usual text form.
        features.insert(document.substr(at + 13, 36));
    }
    std::istringstream lines(document);
    // Second pass: attribute holds the lines of the attribute element being read and is empty
    // outside one, so whether to keep the element can wait until its end tag. This relies on each
    // tag standing on a line of its own.
    std::string result, line, attribute;
    bool attributeHasValue = false, attributeIsList = false;
    while (std::getline(lines, line)) {
        line += '\n';
        if (line.rfind("<SpecAttribute ", 0) == 0) {
            attribute = line;
            attributeHasValue = false;
            attributeIsList = line.find("MultiValuated=\"Yes\"") != std::string::npos;
            continue;
        }
        if (!attribute.empty() && line == "</SpecAttribute>\n") {
            // A single-valued reference to an unknown feature leaves its start tag here without a
            // value, and the whole element is dropped. The same element with MultiValuated="Yes"
            // is kept as an empty list.
            if (attributeHasValue || attributeIsList) result += attribute + line;
            attribute.clear();
            continue;
        }
        if (!attribute.empty()) {
            const std::size_t ref = line.find("TargetRef=\"");
            // 11 is the length of the searched text with its opening quote. Skipping the line
            // leaves attributeHasValue as it is, so a list keeps its other values and a single
            // value counts as missing.
            if (ref != std::string::npos && !features.contains(line.substr(ref + 11, 36))) continue;
            attribute += line;
            attributeHasValue = true;
            continue;
        }
        result += line;
    }
    return result;
}

TEST(ToolRoundtrip, SampleFeatureDocumentComesBackTheSame) {
    const std::string dir = ScratchDir();
    const std::string original = ReadFile(Example("bracket.feature.xml"));
    // ReadFile gives an empty text for a file it cannot open, so a missing example is caught here
    // and not as a puzzling difference later.
    ASSERT_FALSE(original.empty());
    const ToolRun run = RunTool({"roundtrip", Example("bracket.feature.xml")}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The expected side is the original without what a fresh container cannot resolve, so the loss
    // of the open reference is not taken for a difference.
    EXPECT_TRUE(DocumentsMatch(WithoutUnresolvedReferences(original), run.out));
    // The reference into the catalog cannot be resolved in a fresh container: it is reported.
    EXPECT_NE(run.err.find("velxml: unresolved reference \"MountingHoles\".\"Fastener\" -> "),
              std::string::npos)
        << run.err;

    const ToolRun toFile =
        RunTool({"roundtrip", Example("bracket.feature.xml"), "-o", dir + "/rt.xml"}, dir);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_TRUE(toFile.out.empty());
    EXPECT_TRUE(DocumentsMatch(run.out, ReadFile(dir + "/rt.xml")));
}

TEST(ToolRoundtrip, FreshDemoDocumentComesBackTheSame) {
    const std::string dir = ScratchDir();
    ASSERT_EQ(RunTool({"demo", "-o", dir + "/demo.xml"}, dir).exitCode, 0);
    const ToolRun run = RunTool({"roundtrip", dir + "/demo.xml"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The same filter as for the stored example, on a document the tool has just written: this
    // still tells whether a roundtrip works when the examples are out of date.
    EXPECT_TRUE(DocumentsMatch(WithoutUnresolvedReferences(ReadFile(dir + "/demo.xml")), run.out));
}

// The README's walkthrough of the whole model, command by command (each command stands in
// the README as it is run here, with the files in a scratch folder).
TEST(ToolRoundtrip, ReadmeWalkthroughOfTheWholeModel) {
    const std::string readme = ReadFile(std::string(VELXML_EXAMPLES_DIR) + "/../README.md");
    // Each command, and some with their output, must stand in the README letter for letter, so a
    // change to either has to be made in both.
    for (const char* line : {
             "$ velxml demo --container --exact-doubles --catalog-output parts.xml -o model.xml\n",
             "$ velxml import --catalog StandardParts=parts.xml --keep-uuids model.xml | head -n "
             "1\nimported \"model.xml\": 12 features, 0 unresolved references, 0 log records\n",
             "$ velxml roundtrip --catalog StandardParts=parts.xml --keep-uuids --exact-doubles "
             "model.xml -o back.xml\n",
             "$ velxml roundtrip --catalog StandardParts=examples/standard-parts.container.xml "
             "--keep-uuids --exact-doubles examples/bracket.container.xml | tail -n +3 | cmp - "
             "<(tail -n +3 examples/bracket.container.xml) && echo \"the same model\"\n",
             "$ velxml import --strict examples/bracket.container.xml; echo \"exit status $?\"\n"
             "examples/bracket.container.xml:2: ",
         }) {
        EXPECT_NE(readme.find(line), std::string::npos) << line;
    }
    const std::string dir = ScratchDir();
    const std::string parts = dir + "/parts.xml";
    const std::string model = dir + "/model.xml";
    const std::string back = dir + "/back.xml";
    // RunTool starts the tool without a shell, so the commands get full paths here, and what the
    // README does with head, tail and cmp is done below on the captured text.
    const std::string catalog = "StandardParts=" + parts;
    ASSERT_EQ(
        RunTool({"demo", "--container", "--exact-doubles", "--catalog-output", parts, "-o", model},
                dir)
            .exitCode,
        0);
    const ToolRun import = RunTool({"import", "--catalog", catalog, "--keep-uuids", model}, dir);
    ASSERT_EQ(import.exitCode, 0) << import.err;
    // With the catalog at hand nothing is left to report, in contrast to the import of a container
    // without one.
    EXPECT_TRUE(import.err.empty()) << import.err;
    EXPECT_EQ(import.out.substr(0, import.out.find('\n')),
              "imported \"" + model + "\": 12 features, 0 unresolved references, 0 log records");
    const ToolRun roundtrip = RunTool(
        {"roundtrip", "--catalog", catalog, "--keep-uuids", "--exact-doubles", model, "-o", back},
        dir);
    ASSERT_EQ(roundtrip.exitCode, 0) << roundtrip.err;
    EXPECT_TRUE(roundtrip.err.empty()) << roundtrip.err;
    // Does the work of tail -n +3: finds the second line end and gives what follows, so "a\nb\nc"
    // gives "c". A text with fewer than two line ends gives an empty one. The header and the root
    // element's start tag are thereby left out of the comparison.
    auto fromLine3 = [](const std::string& text) {
        std::size_t at = text.find('\n');
        at = at == std::string::npos ? at : text.find('\n', at + 1);
        return at == std::string::npos ? std::string() : text.substr(at + 1);
    };
    const std::string saved = ReadFile(model);
    // Compared byte for byte, which the options for keeping identifiers and exact doubles make
    // possible; the other roundtrips go through DocumentsMatch.
    EXPECT_EQ(fromLine3(ReadFile(back)), fromLine3(saved));
    // Ensures that the text compared above is not empty and holds references, so that resolving
    // them through the catalog was really put to the test.
    EXPECT_NE(fromLine3(saved).find("TargetRef"), std::string::npos);

    // The documents in examples/ fit each other the same way.
    const ToolRun examples = RunTool(
        {"roundtrip", "--catalog", "StandardParts=" + Example("standard-parts.container.xml"),
         "--keep-uuids", "--exact-doubles", Example("bracket.container.xml")},
        dir);
    ASSERT_EQ(examples.exitCode, 0) << examples.err;
    // Fails as well when just one of the two example files was written anew, because the
    // references of the one lead into the other; the command in the message writes both in one
    // run.
    EXPECT_EQ(fromLine3(examples.out), fromLine3(ReadFile(Example("bracket.container.xml"))))
        << "regenerate with: velxml demo --container --exact-doubles --catalog-output "
           "examples/standard-parts.container.xml -o examples/bracket.container.xml";
}

}  // namespace
