// `velxml check` as a program, and the warnings of `velxml import`: the record lines and the
// summary, the JSON array, the exit codes, and what import says about a text cut short or no
// document at all.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"

namespace {

using velxml_test::ReadFile;
using velxml_test::RunTool;
using velxml_test::ScratchDir;
using velxml_test::ToolRun;
using velxml_test::WriteFile;

// Runs the `velxml` program on small documents written to a scratch directory, then compares its
// exit code, standard output and standard error with fixed text. This one well-formed document is
// the base of the XML cases: one test damages a value in it, the other cuts it short. Because
// whole messages are compared, with their positions, the layout of this text is part of the
// expectations: moving a line break or adding an attribute shifts the line, column and offset
// numbers below.
const std::string kGood =
    "<? xml version=\"1.0\" ?> \n"
    "<Class Uuid=\"11111111-2222-4333-8444-555555555555\" Name=\"A\" Type=\"Part\" Alias=\"\" "
    "Base64EncodedAlias=\"\" UpdateStamp=\"1\" MustBeRebuilt=\"0\" UpdateVersion=\"0\" > \n"
    "<SpecAttribute Name=\"N\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Public\" "
    "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"1\" > \n"
    "<Value Value=\"7\" Modified=\"No\" /> \n"
    "</SpecAttribute>\n"
    "</Class>\n";

TEST(CheckTool, PrintsOneRecordALineAndASummaryPerFileWithItsExitCode) {
    const std::string dir = ScratchDir();
    WriteFile(dir + "/good.xml", kGood);
    std::string bad = kGood;
    // The new text has the same nine characters as the old, so nothing after it moves; the find
    // matches the value line, as no earlier attribute reads Value="7".
    bad.replace(bad.find("Value=\"7\""), 9, "Value=\"x\"");
    WriteFile(dir + "/bad.xml", bad);

    ToolRun good = RunTool({"check", dir + "/good.xml"}, dir);
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, dir + "/good.xml: no findings\n");

    // The bad file comes first, so the exit code of 1 must outlast the file without findings that
    // follows it. Records and summaries come out in argument order.
    ToolRun both = RunTool({"check", dir + "/bad.xml", dir + "/good.xml"}, dir);
    EXPECT_EQ(both.exitCode, 1) << both.err;
    EXPECT_EQ(both.out, dir +
                            "/bad.xml:4:15: error: the value 'x' of 'Value' is not a decimal "
                            "integer as \"%d\" writes it\n" +
                            dir + "/bad.xml: 1 error\n" + dir + "/good.xml: no findings\n");

    // Line and column count from one, the offset from zero: the first three lines take 25 + 158 +
    // 115 = 298 bytes and the x stands 14 bytes into the fourth, giving column 15 and offset 312.
    ToolRun json = RunTool({"check", "--json", dir + "/bad.xml"}, dir);
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.out, "[{\"file\":\"" + dir +
                            "/bad.xml\",\"line\":4,\"column\":15,\"offset\":312,\"severity\":"
                            "\"error\",\"category\":\"shape\",\"message\":\"the value 'x' of "
                            "'Value' is not a decimal integer as \\\"%d\\\" writes it\"}]\n");
    // With --json a file without findings adds no summary line, so the output stays a valid, empty
    // array.
    EXPECT_EQ(RunTool({"check", "--json", dir + "/good.xml"}, dir).out, "[]\n");

    // Exit code 2 is kept apart from 1: the check could not be run, as opposed to findings in a
    // document.
    EXPECT_EQ(RunTool({"check", dir + "/missing.xml"}, dir).exitCode, 2);
    EXPECT_EQ(RunTool({"check"}, dir).exitCode, 2);
}

TEST(CheckTool, ImportWarnsAboutTheTextAndFailsWhenNothingIsImported) {
    const std::string dir = ScratchDir();
    // The text now ends after Value="7" and a blank, inside a start tag and with two elements
    // still open; that gives the three warnings below, outermost element first.
    const std::string cut = kGood.substr(0, kGood.find("Modified"));
    WriteFile(dir + "/cut.xml", cut);
    ToolRun partial = RunTool({"import", dir + "/cut.xml"}, dir);
    EXPECT_EQ(partial.exitCode, 0) << partial.err;  // the feature is still imported
    EXPECT_EQ(partial.err, "velxml: " + dir +
                               "/cut.xml:2:1: warning: 'Class' is not closed: the text ends "
                               "before its end tag\nvelxml: " +
                               dir +
                               "/cut.xml:3:1: warning: 'SpecAttribute' is not closed: the text "
                               "ends before its end tag\nvelxml: " +
                               dir +
                               "/cut.xml:4:1: warning: the text ends inside the start tag of "
                               "'Value'\n");

    WriteFile(dir + "/page.html", "<!DOCTYPE html>\n<html><body>hi</body></html>\n");
    ToolRun page = RunTool({"import", dir + "/page.html"}, dir);
    // Unlike the cut document this one yields no feature, so the warning is followed by a failure
    // line and the exit code is 1.
    EXPECT_EQ(page.exitCode, 1);
    EXPECT_EQ(page.err, "velxml: " + dir +
                            "/page.html:1:1: warning: not a feature document: it begins with "
                            "'<!DOCTYPE html>', not with '<? xml version=\"1.0\" ?> '\nvelxml: \"" +
                            dir + "/page.html\": nothing could be imported\n");

    // A cut source still gets its output written, and the warnings go to standard error here too.
    ToolRun roundtrip = RunTool({"roundtrip", dir + "/cut.xml", "-o", dir + "/out.xml"}, dir);
    EXPECT_EQ(roundtrip.exitCode, 0) << roundtrip.err;
    EXPECT_NE(roundtrip.err.find("warning: 'Class' is not closed"), std::string::npos);
    EXPECT_NE(ReadFile(dir + "/out.xml").find("Name=\"A\""), std::string::npos);
}

}  // namespace
