// The document check: a table of broken documents with the exact records each gives, every cut
// and every NUL of a valid document, and the documents that the library writes, which give
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ExportModel.h"
#include "ScratchFiles.h"
#include "VELFeatureModeler.h"
#include "VELXMLCheck.h"

namespace {

using velxml_test::AllKindsAttributes;
using velxml_test::StreamContainer;

// A feature document with each kind of piece: an alias that needs the placeholder's rule, an
// integer, a list of doubles, a string in its placeholder and Base64 forms, a list reference
// and a literal.
const std::string kDocument =
    "<? xml version=\"1.0\" ?> \n"
    "<Class Uuid=\"11111111-2222-4333-8444-555555555555\" Name=\"Plate\" Type=\"Part\" "
    "Alias=\"it's\" Base64EncodedAlias=\"aXQncw==\" UpdateStamp=\"7\" MustBeRebuilt=\"0\" "
    "UpdateVersion=\"0\" > \n"
    "<SpecAttribute Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Public\" "
    "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"3\" > \n"
    "<Value Value=\"-12\" Modified=\"No\" /> \n"
    "</SpecAttribute>\n"
    "<SpecAttribute Name=\"Widths\" Type=\"Double\" MultiValuated=\"Yes\" Access=\"Private\" "
    "UpdateFacet=\"IN\" UpdateStamp=\"4\" > \n"
    "<Value Value=\"5.00000000000000e-01\" Modified=\"No\" /> \n"
    "<Value Value=\"-1.25000000000000e+02\" Modified=\"No\" /> \n"
    "</SpecAttribute>\n"
    "<SpecAttribute Name=\"Label\" Type=\"String\" MultiValuated=\"No\" Access=\"Public\" "
    "UpdateFacet=\"OUT\" UpdateStamp=\"5\" > \n"
    "<Value "
    "Value=\"VALUE_NOT_REPRESENTABLE_WITH_OLD_XML_STREAM-KOVRA_UPGRADE_NEEDED_FOR_NEW_STREAM_"
    "SUPPORT\" Modified=\"No\" Base64EncodedValue=\"YSAmIGI=\" />\n"
    "</SpecAttribute>\n"
    "<SpecAttribute Name=\"Hole\" Type=\"Shared\" MultiValuated=\"Yes\" Access=\"Public\" "
    "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"6\" > \n"
    "<Target TargetRef=\"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee\" Modified=\"No\" "
    "ValUpdateStamp=\"6\" /> \n"
    "</SpecAttribute>\n"
    "</Class>\n"
    "<Class Uuid=\"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee\" Name=\"Depth\" Type=\"DoubleLiteral\" "
    "Alias=\"\" Base64EncodedAlias=\"\" UpdateStamp=\"2\" MustBeRebuilt=\"0\" UpdateVersion=\"0\" "
    "Literal=\"1\" > \n"
    "<SpecAttribute Name=\"Depth\" Type=\"Double\" MultiValuated=\"No\" Access=\"Public\" > \n"
    "<Value Value=\"2.50000000000000e+00\" Modified=\"Yes\" /> \n"
    "</SpecAttribute>\n"
    "</Class>\n";

// Renders a record as "line:column: severity: message", the form the expected strings of the table
// use. A severity other than kError prints as "warning: ". The offset and the category do not
// appear in the text, so a comparison of formatted records does not cover them; the cut and NUL
// tests look at those fields directly.
std::string Format(const VELXMLCheckRecord& record) {
    return std::to_string(record.line) + ":" + std::to_string(record.column) + ": " +
           (record.severity == VELXMLCheckSeverity::kError ? "error: " : "warning: ") +
           record.message;
}

// Checks length bytes in a buffer of exactly that size, so that a read past them is caught.
std::vector<VELXMLCheckRecord> CheckBytes(const std::string& text) {
    // An empty text still gets one byte, so Check receives a pointer to real storage together with
    // length 0. For other texts the NUL that std::string keeps after its data is left out, so code
    // that relies on a terminator instead of the length runs off the heap block, where a memory
    // checker can see it.
    std::unique_ptr<char[]> copy(new char[text.size() == 0 ? 1 : text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    VELXMLDocumentCheck check;
    // True means that the check ran to its end, not that the document is good: broken documents
    // also return true and show their faults in the records. ASSERT_TRUE cannot stand here,
    // because it returns without a value and this function returns one.
    EXPECT_TRUE(check.Check(copy.get(), text.size()));
    // Returned by value, so the caller's records outlive the local check and the buffer.
    return check.Records();
}

// Keeps the order in which the check lists its records, so tests that compare the result also pin
// that order.
std::vector<std::string> Formatted(const std::string& text) {
    std::vector<std::string> lines;
    for (const VELXMLCheckRecord& record : CheckBytes(text)) lines.push_back(Format(record));
    return lines;
}

// How Make gets the text of a row: kReplace edits a copy of kDocument, kCutAfter takes a prefix of
// it, and kWhole ignores it and uses the row's own text.
enum Mode { kReplace, kCutAfter, kWhole };

// One row of the table: a recipe for a document and the records that it must give. Which of from
// and to counts depends on mode.
struct BrokenDocument {
    const char* name;
    Mode mode;
    std::string from;  // kReplace: replaced once by to; kCutAfter: the text ends after it
    std::string to;    // kWhole: the whole text
    // Strings in the form that Format writes, in order of position in the text, even where a fault
    // is known only at the end. An unclosed 'Class' at 2:1 therefore stands before the cut value
    // at 2:57 that left it open. An empty list means that the document is valid.
    std::vector<std::string> records;
};

// Builds the document of a row, from kDocument or from the row alone. Line numbers in the expected
// records count in the text built here, so an edit to kDocument moves the records of many rows.
std::string Make(const BrokenDocument& row) {
    switch (row.mode) {
        case kReplace: {
            // A copy, because replace works in place and every row must start from the same valid
            // document.
            std::string text = kDocument;
            std::size_t at = text.find(row.from);
            // Names the row whose pattern no longer occurs in kDocument. The test does not stop
            // here, but replace then throws std::out_of_range for the position npos, so the row
            // cannot pass with an unchanged text.
            EXPECT_NE(at, std::string::npos) << row.name;
            return text.replace(at, row.from.size(), row.to);
        }
        case kCutAfter:
            return kDocument.substr(0, kDocument.find(row.from) + row.from.size());
        case kWhole:
            return row.to;
    }
    // Reached only for a mode outside the three enumerators; it gives every path a return value.
    return {};
}

// A valid container document: one literal inside a 'Package'. The start tag of 'Package' ends with
// two blanks before '>', while the tags inside it have one. The text has eight lines, so anything
// appended begins at 9:1, as in "TextAfterPackage". Rows of kBrokenDocuments read this string and
// kDocument while the table is initialized, so both must stay defined above it.
const std::string kContainer =
    "<? xml version=\"1.0\" ?> \n"
    "<Package Uuid=\"5c8f00cf-dd41-4f61-9c3a-dffebbf84562\" Name=\"Box\" UseNames=\"\"  > \n"
    "<Class Uuid=\"f5a55f26-ecb7-4f4c-b25c-eb8bbabd7afe\" Name=\"A\" Type=\"IntegerLiteral\" "
    "Alias=\"\" Base64EncodedAlias=\"\" UpdateStamp=\"3\" MustBeRebuilt=\"0\" "
    "UpdateVersion=\"0\" Literal=\"1\" > \n"
    "<SpecAttribute Name=\"A\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Public\" > \n"
    "<Value Value=\"42\" Modified=\"Yes\" /> \n"
    "</SpecAttribute>\n"
    "</Class>\n"
    "</Package>\n";

const BrokenDocument kBrokenDocuments[] = {
    {"Valid", kReplace, "", "", {}},
    {"ValidContainer", kWhole, "", kContainer, {}},
    {"PackageClosedWithOneBlank",
     kWhole,
     "",
     [] {
         // The lambda runs while the table is initialized. It is needed because kReplace edits
         // kDocument, not kContainer.
         std::string text = kContainer;
         // The six characters are two quotes, two blanks, '>' and a blank, which occur only at the
         // end of the 'Package' tag; five replace them, with one blank fewer. The last quote of
         // UseNames="" is at column 75, so the record points to 76, where the closing begins.
         return text.replace(text.find("\"\"  > "), 6, "\"\" > ");
     }(),
     {"2:76: error: the tag 'Package' must end with '  > ' and a line feed, not ' > '"}},
    {"TextAfterPackage",
     kWhole,
     "",
     kContainer + "<Class",
     {"9:1: error: a tag after the end tag of 'Package', where the document ends",
      "9:1: error: the text ends inside the start tag of 'Class'",
      "9:1: error: 'Class' is not closed: the text ends before its end tag"}},
    {"CutBetweenLines",
     kCutAfter,
     "</SpecAttribute>\n",
     "",
     {"2:1: error: 'Class' is not closed: the text ends before its end tag"}},
    {"CutBeforeTheLastLineFeed",
     kWhole,
     "",
     kDocument.substr(0, kDocument.size() - 1),
     {"21:9: error: the text ends without the line feed after the tag '</Class>'"}},
    {"EmptyFile", kWhole, "", "", {"1:1: error: not a feature document: the file is empty"}},
    {"NulInsideAValue",
     kReplace,
     std::string("Name=\"Plate\"", 12),
     std::string("Name=\"Pl\x00"
                 "ate\"",
                 13),
     {"2:1: error: 'Class' is not closed: the text ends before its end tag",
      "2:57: error: the text ends inside the value of 'Name'",
      "2:60: error: a NUL byte: the parser stops here and reads none of the 1393 bytes after it"}},
    {"CutInsideAStartTag",
     kCutAfter,
     std::string("UpdateFacet=\"NEU", 16),
     std::string("", 0),
     {"2:1: error: 'Class' is not closed: the text ends before its end tag",
      "3:1: error: 'SpecAttribute' is not closed: the text ends before its end tag",
      "3:91: error: the text ends inside the value of 'UpdateFacet'"}},
    {"CutInsideAValue",
     kCutAfter,
     std::string("Value=\"5.0000", 13),
     std::string("", 0),
     {"2:1: error: 'Class' is not closed: the text ends before its end tag",
      "6:1: error: 'SpecAttribute' is not closed: the text ends before its end tag",
      "7:14: error: the text ends inside the value of 'Value'"}},
    {"CutRightAfterAValue",
     kCutAfter,
     std::string("</SpecAttribute>\n<SpecAttribute Name=\"Label\"", 44),
     std::string("", 0),
     {"2:1: error: 'Class' is not closed: the text ends before its end tag",
      "10:1: error: the text ends inside the start tag of 'SpecAttribute'",
      "10:1: error: 'SpecAttribute' is not closed: the text ends before its end tag"}},
    {"NotUtf8",
     kReplace,
     std::string("Name=\"Plate\"", 12),
     std::string("Name=\"Pl\xe9"
                 "te\"",
                 12),
     {"2:60: warning: bytes that are not UTF-8: import keeps them as they are, other tools may "
      "not"}},
    {"Utf16",
     kWhole,
     std::string("", 0),
     std::string("\xff"
                 "\xfe"
                 "x\x00"
                 "",
                 4),
     {"1:1: error: not a feature document: UTF-16 text (it begins with a byte order mark); "
      "documents are 8-bit text"}},
    {"Html",
     kWhole,
     std::string("", 0),
     std::string("<!DOCTYPE html>\n<html><body>hello</body></html>\n", 48),
     {"1:1: error: not a feature document: it begins with '<!DOCTYPE html>', not with '<? xml "
      "version=\"1.0\" ?> '"}},
    {"RandomBytes",
     kWhole,
     std::string("", 0),
     std::string("\x7f"
                 "ELF\x02"
                 "\x01"
                 "\x01"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x00"
                 "\x03"
                 "\x00"
                 ">\x00"
                 "",
                 20),
     {"1:1: error: not a feature document: binary data (control bytes among the first bytes)"}},
    {"MissingHeader",
     kReplace,
     std::string("<? xml version=\"1.0\" ?> \n", 25),
     std::string("", 0),
     {"1:1: error: the header line '<? xml version=\"1.0\" ?> ' is missing"}},
    {"AlteredHeader",
     kReplace,
     std::string("<? xml version=\"1.0\" ?> \n", 25),
     std::string("<?xml version=\"1.0\"?>\n", 22),
     {"1:3: error: an altered header line '<?xml version=\"1.0\"?>': it must be '<? xml "
      "version=\"1.0\" ?> '"}},
    {"RootChildNotClass",
     kReplace,
     std::string("<Class Uuid=\"aaaaaaaa", 21),
     std::string("<Klass Uuid=\"aaaaaaaa", 21),
     {"17:1: error: an unknown element 'Klass'",
      "17:1: error: 'Klass' is not closed: the text ends before its end tag"}},
    {"AttributeMissing",
     kReplace,
     std::string(" MustBeRebuilt=\"0\" UpdateVersion=\"0\" > \n<SpecAttribute Name=\"Count\"", 67),
     std::string(" UpdateVersion=\"0\" > \n<SpecAttribute Name=\"Count\"", 49),
     {"2:2: error: the attribute 'MustBeRebuilt' of 'Class' is missing"}},
    {"AttributeOutOfOrder",
     kReplace,
     std::string("Name=\"Plate\" Type=\"Part\"", 24),
     std::string("Type=\"Part\" Name=\"Plate\"", 24),
     {"2:64: error: the attribute 'Name' is out of order: it must come before 'Type'"}},
    {"AttributeUnknown",
     kReplace,
     std::string("Name=\"Count\" Type=\"Integer\"", 27),
     std::string("Name=\"Count\" Kind=\"x\" Type=\"Integer\"", 36),
     {"3:29: error: an unknown attribute 'Kind' in 'SpecAttribute'"}},
    {"TypeKeywordUnknown",
     kReplace,
     std::string("Type=\"Integer\"", 14),
     std::string("Type=\"integer\"", 14),
     {"3:35: error: the value 'integer' of 'Type' is not a Type keyword (Double, Boolean, Binary, "
      "String, Shared, External, Composite, Integer)"}},
    {"YesNoOutsideTable",
     kReplace,
     std::string("MultiValuated=\"Yes\" Access=\"Private\"", 36),
     std::string("MultiValuated=\"yes\" Access=\"Private\"", 36),
     {"6:59: error: the value 'yes' of 'MultiValuated' is not \"Yes\" or \"No\"",
      "8:1: error: a second value in an attribute with MultiValuated=\"No\""}},
    {"AccessOutsideTable",
     kReplace,
     std::string("Access=\"Private\"", 16),
     std::string("Access=\"Protected\"", 18),
     {"6:72: error: the value 'Protected' of 'Access' is not \"Public\" or \"Private\""}},
    {"FacetOutsideTable",
     kReplace,
     std::string("UpdateFacet=\"IN\"", 16),
     std::string("UpdateFacet=\"INOUT\"", 19),
     {"6:94: error: the value 'INOUT' of 'UpdateFacet' is not \"IN\", \"OUT\" or \"NEUTRAL\""}},
    {"IntegerNotPercentD",
     kReplace,
     std::string("Value=\"-12\"", 11),
     std::string("Value=\"+12\"", 11),
     {"4:15: error: the value '+12' of 'Value' is not a decimal integer as \"%d\" writes it"}},
    {"IntegerOutOfRange",
     kReplace,
     std::string("Value=\"-12\"", 11),
     std::string("Value=\"2147483648\"", 18),
     {"4:15: error: the value '2147483648' of 'Value' is out of the range of \"%d\" (-2147483648 "
      "to 2147483647)"}},
    {"DoubleNotPercentE",
     kReplace,
     std::string("Value=\"5.00000000000000e-01\"", 28),
     std::string("Value=\"0.5\"", 11),
     {"7:15: error: the value '0.5' of 'Value' is not a double as \"%.14e\" writes it"}},
    {"DoubleWithComma",
     kReplace,
     std::string("Value=\"5.00000000000000e-01\"", 28),
     std::string("Value=\"5,00000000000000e-01\"", 28),
     {"7:15: warning: the double '5,00000000000000e-01' has a decimal comma (written under another "
      "numeric locale); import reads it"}},
    {"UuidNameMalformed",
     kReplace,
     std::string("Uuid=\"11111111-2222-4333-8444-555555555555\"", 43),
     std::string("Uuid=\"{11111111-2222-4333-8444-555555555555}\"", 45),
     {"2:14: error: the value '{11111111-2222-4333-8444-555555555555}' of 'Uuid' is not a UUID "
      "name (8-4-4-4-12 hexadecimal digits)"}},
    {"TwoBlanksBetweenAttributes",
     kReplace,
     std::string("Name=\"Plate\" Type", 17),
     std::string("Name=\"Plate\"  Type", 18),
     {"2:64: error: two attributes are separated by one blank, not by '  ' (before 'Type')"}},
    {"ClosingWithoutBlank",
     kReplace,
     std::string("UpdateStamp=\"3\" > \n", 19),
     std::string("UpdateStamp=\"3\" >\n", 18),
     {"3:116: error: the tag 'SpecAttribute' must end with ' > ' and a line feed, not ' >'"}},
    {"StringValueClosedWithBlank",
     kReplace,
     std::string("Base64EncodedValue=\"YSAmIGI=\" />\n", 33),
     std::string("Base64EncodedValue=\"YSAmIGI=\" /> \n", 34),
     {"11:147: error: the tag 'Value' must end with ' />' and a line feed, not ' /> '"}},
    {"EndTagWithBlank",
     kReplace,
     std::string("</Class>\n<Class", 15),
     std::string("</Class> \n<Class", 16),
     {"16:8: error: the tag '</Class>' must end with '>' and a line feed, not '> '"}},
    {"Base64Invalid",
     kReplace,
     std::string("Base64EncodedAlias=\"aXQncw==\"", 29),
     std::string("Base64EncodedAlias=\"aXQncw=\"", 28),
     {"2:110: error: the value of 'Base64EncodedAlias' is not valid Base64"}},
    {"Base64DisagreesWithPlain",
     kReplace,
     std::string("Alias=\"it's\" Base64EncodedAlias=\"aXQncw==\"", 42),
     std::string("Alias=\"its\" Base64EncodedAlias=\"aXQncw==\"", 41),
     {"2:84: error: the plain form 'its' of 'Alias' disagrees with 'Base64EncodedAlias', which "
      "reads 'it\\'s' (import takes the Base64 form)"}},
    {"TwoElementsWithOneUuid",
     kReplace,
     std::string("Uuid=\"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee\" Name=\"Depth\"", 56),
     std::string("Uuid=\"11111111-2222-4333-8444-555555555555\" Name=\"Depth\"", 56),
     {"14:20: warning: the TargetRef 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee' names no 'Class' of "
      "this document (it may live in a catalog)",
      "17:14: error: a second 'Class' with the Uuid '11111111-2222-4333-8444-555555555555' (the "
      "first is at line 2)"}},
    {"TargetRefNamesNoElement",
     kReplace,
     std::string("TargetRef=\"aaaaaaaa", 19),
     std::string("TargetRef=\"baaaaaaa", 19),
     {"14:20: warning: the TargetRef 'baaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee' names no 'Class' of "
      "this document (it may live in a catalog)"}},
    {"LiteralBodyTwoValues",
     kReplace,
     std::string("<Value Value=\"2.50000000000000e+00\" Modified=\"Yes\" /> \n", 55),
     std::string("<Value Value=\"2.50000000000000e+00\" Modified=\"Yes\" /> \n<Value "
                 "Value=\"2.50000000000000e+00\" Modified=\"Yes\" /> \n",
                 110),
     {"20:1: error: a literal's body is three lines: one 'SpecAttribute' with one 'Value'; this "
      "'Value' is one more"}},
    {"LiteralBodyEmpty",
     kReplace,
     std::string(
         "<SpecAttribute Name=\"Depth\" Type=\"Double\" MultiValuated=\"No\" Access=\"Public\" > "
         "\n<Value Value=\"2.50000000000000e+00\" Modified=\"Yes\" /> \n</SpecAttribute>\n",
         152),
     std::string("", 0),
     {"18:1: error: a literal's body is three lines: one 'SpecAttribute' with one 'Value'; this "
      "'Class' has none"}},
    {"GreaterInsideAValue",
     kReplace,
     std::string("Name=\"Plate\"", 12),
     std::string("Name=\"a>b\"", 10),
     {"2:59: error: a '>' inside the value of 'Name': the parser ends the tag there and drops the "
      "attribute"}},
    {"ElementNotClosed",
     kReplace,
     std::string("</SpecAttribute>\n<SpecAttribute Name=\"Label\"", 44),
     std::string("<SpecAttribute Name=\"Label\"", 27),
     {"6:1: error: 'SpecAttribute' is not closed before '<SpecAttribute'"}},
    {"SecondValueOfSingle",
     kReplace,
     std::string("<Value Value=\"-12\" Modified=\"No\" /> \n", 37),
     std::string(
         "<Value Value=\"-12\" Modified=\"No\" /> \n<Value Value=\"-13\" Modified=\"No\" /> \n",
         74),
     {"5:1: error: a second value in an attribute with MultiValuated=\"No\""}},
};

// Carries only the parameter type. Each row runs as a test of its own, so one failing row does not
// hide the others.
class DocumentCheckTable : public ::testing::TestWithParam<BrokenDocument> {};

// Compares whole lists: a missing, additional, reordered or reworded record fails the row.
TEST_P(DocumentCheckTable, GivesExactlyTheExpectedRecords) {
    const BrokenDocument& row = GetParam();
    EXPECT_EQ(Formatted(Make(row)), row.records);
}

// The row's name becomes the last part of the test name. GoogleTest accepts only letters, digits
// and underscores there and wants each name once, so a new row needs a unique name of that form.
INSTANTIATE_TEST_SUITE_P(Documents, DocumentCheckTable, ::testing::ValuesIn(kBrokenDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

std::size_t LinesOf(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Whether a cut at length n lies inside a tag: after a '<' with no '>' since.
bool InsideTag(const std::string& text, std::size_t n) {
    // Looks for the last '<' among the first n bytes; one at index n is already outside the cut.
    // The condition keeps n - 1 from wrapping around when n is 0.
    std::size_t less = text.rfind('<', n == 0 ? 0 : n - 1);
    // For n = 0 the search above can still find a '<' at index 0, although the empty cut holds
    // nothing, so that case is decided here.
    if (n == 0 || less == std::string::npos) return false;
    std::size_t greater = text.find('>', less);
    // The tag is open if its '>' is not among the first n bytes. For "<a>", n = 2 gives 2 >= 2,
    // inside, and n = 3 gives 2 >= 3, outside. If no '>' follows at all, npos is the largest value
    // and the cut counts as inside.
    return greater >= n;
}

// Tries each proper prefix of both documents. The full length is left out because the uncut
// documents are valid and would give no error; the rows "Valid" and "ValidContainer" cover them.
TEST(DocumentCheck, EveryCutOfAValidDocumentStaysInsideTheTextAndACutInsideATagIsAnError) {
    for (const std::string* document : {&kDocument, &kContainer}) {
        for (std::size_t n = 0; n < document->size(); ++n) {
            const std::string cut = document->substr(0, n);
            const std::vector<VELXMLCheckRecord> records = CheckBytes(cut);
            for (const VELXMLCheckRecord& record : records) {
                // Equality is allowed: a record about the end of the text may point just past its
                // last byte.
                EXPECT_LE(record.offset, n);
                EXPECT_LE(record.line, LinesOf(cut)) << n;
                EXPECT_GE(record.column, 1u);
            }
            // The last Class of each document holds the cut unless it is the whole text.
            bool error = std::any_of(records.begin(), records.end(), [](const auto& record) {
                // Both conditions matter: a warning, or an error of another category, must not
                // pass for the report that the text is cut.
                return record.severity == VELXMLCheckSeverity::kError &&
                       record.category == VELXMLCheckCategory::kText;
            });
            // True once at least the '<' of the last 'Class' is in the cut. After that tag's end,
            // kContainer still has its 'Package' open, and kDocument lacks only its last line
            // feed, which is an error too.
            bool lastClassOpen = n > document->rfind("<Class");
            // Other cuts are left without a demand for an error, because some are complete
            // documents: kDocument cut right after its first "</Class>\n" is a valid document of
            // one feature, whose reference to the second can only give a warning.
            if (InsideTag(*document, n) || lastClassOpen) {
                EXPECT_TRUE(error) << "cut at " << n;
            }
        }
    }
}

// Covers every byte of the document: header, names, quotes, values and line feeds alike.
TEST(DocumentCheck, ANulAtAnyByteIsReportedWhereItIs) {
    for (std::size_t at = 0; at < kDocument.size(); ++at) {
        // A new copy for each position, so that the text holds exactly one NUL.
        std::string text = kDocument;
        text[at] = '\0';
        const std::vector<VELXMLCheckRecord> records = CheckBytes(text);
        // Asks for one error at exactly this offset and lets others stand beside it, since what
        // follows the NUL is not read and open elements are reported as well: "NulInsideAValue"
        // gives three records for one NUL.
        bool found = std::any_of(records.begin(), records.end(), [&](const auto& record) {
            return record.offset == at && record.severity == VELXMLCheckSeverity::kError;
        });
        EXPECT_TRUE(found) << "NUL at " << at;
    }
}

// The documents kept in the repository, all written by the library: no error. Their only
// warnings are references to features of a catalog, and the String literal whose '>' the
// writer passes unchanged is the one error.
TEST(DocumentCheck, DocumentsWrittenByTheLibraryGiveNoErrors) {
    const std::filesystem::path data = VELXML_TEST_DATA_DIR;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        if (entry.path().extension() == ".xml") paths.push_back(entry.path());
    // The examples are two levels above the data directory and are not searched recursively. If
    // the directory does not exist, the iterator throws and the test fails.
    for (const auto& entry : std::filesystem::directory_iterator(data / ".." / ".." / "examples"))
        if (entry.path().extension() == ".xml") paths.push_back(entry.path());
    // Without a lower bound, a wrong directory would leave the loop below with nothing to check
    // and the test would pass.
    ASSERT_GE(paths.size(), 9u);
    for (const auto& path : paths) {
        const std::vector<std::string> records = Formatted(velxml_test::ReadFile(path.string()));
        if (path.filename() == "literals.xml") {
            // This file has its own exact expectation and must skip the loop below, which would
            // reject its record for not containing the catalog phrase.
            EXPECT_EQ(records, std::vector<std::string>{
                                   "25:24: error: a '>' inside the value of 'Value': the parser "
                                   "ends the tag there and drops the attribute"});
            continue;
        }
        // The search is for part of the message, because path, position and UUID differ from file
        // to file. A record with any other message, error or warning, fails here.
        for (const std::string& record : records)
            EXPECT_NE(record.find("names no 'Class' of this document (it may live in a catalog)"),
                      std::string::npos)
                << path << ": " << record;
    }
}

// A container of n features of every value kind that refer to each other, with derived
// features, literals, fathers and aliases that need the placeholder or hold other scripts.
std::string AllKindsDocument(int n) {
    // The pointers in features are used only until the container is released at the end; the text
    // is taken out before that.
    VELFeatContainer* container = VELFeatContainer::Create("CheckContainer");
    // Must come before the loop, which creates features by the name "AllKinds".
    container->DefineStartUp("AllKinds",
                             AllKindsAttributes(VELQualityIn, VELQualityOut, VELAccessPrivate));
    std::vector<VELSpecObject*> features;
    for (int i = 0; i < n; ++i) {
        std::string name = "Part." + std::to_string(i);
        // Every fifth feature, beginning with i = 4, derives from features[0], which is in the
        // list by then because i = 0 takes the other branch.
        VELSpecObject* feature = i % 5 == 4
                                     ? container->CreateDerivedFeature(features[0], name.c_str())
                                     : container->CreateFeature("AllKinds", name.c_str());
        // Gives both signs: for n = 10 the values run from -5 to 4.
        feature->SetAttribute("Count", VELDrxValue(i - n / 2));
        // Keeps the exponent at three digits: i = 0 gives -2.5e+300 and i = 999 gives about
        // -2.5e+297.
        feature->SetAttribute("Ratio", VELDrxValue(i * 1e-300 - 2.5e300 / (i + 1)));
        feature->SetAttribute("Visible", VELDrxValue::Boolean(i % 2 == 0));
        // The cast keeps the value modulo 256, so i = 7 gives 259 - 256 = 3. As 37 is odd, 256
        // successive features go through every byte value, 0 included.
        feature->SetAttribute("Octet", VELDrxValue::Octet(static_cast<unsigned char>(i * 37)));
        // Alternates markup characters with text outside ASCII. None of the texts in this function
        // holds a '>', because the check reports one that stands unchanged inside a value as an
        // error, and the documents made here must give no records.
        feature->SetAttribute("Label",
                              VELDrxValue(i % 3 == 0 ? "it's \"quoted\" & <raw" : "Träger — 支架"));
        feature->SetAttribute("Outside", VELDrxValue("outside value"));
        // Both ends of the range that the check accepts; one more than the upper end is the error
        // of the row "IntegerOutOfRange".
        feature->SetAttributeList("Counts", {VELDrxValue(INT32_MIN), VELDrxValue(INT32_MAX)});
        // Negative zero keeps its sign in "%.14e", and 1.0 / 3 has no finite decimal form, so it
        // is written rounded, as 3.33333333333333e-01.
        feature->SetAttributeList("Ratios",
                                  {VELDrxValue(0.0), VELDrxValue(-0.0), VELDrxValue(1.0 / 3)});
        feature->SetAttributeList("Labels", {VELDrxValue(""), VELDrxValue("a'b")});
        // An attribute without a single value must pass the check as well.
        feature->SetAttributeList("Empty", {});
        if (i % 4 == 1) feature->SetAlias(VELUnicodeString("Halterung's"));
        if (i % 4 == 2) feature->SetAlias(VELUnicodeString("Кронштейн"));
        features.push_back(feature);
    }
    // A second loop, because references may point to features of a higher index, which exist only
    // after the first loop has ended.
    for (int i = 0; i < n; ++i) {
        VELSpecObject* feature = features[static_cast<std::size_t>(i)];
        // Spreads the references forward, backward and onto the feature itself: with n = 10, i = 0
        // refers to 3, i = 9 to 6, and with n = 1 the only feature refers to itself.
        feature->SetAttribute("Link",
                              VELDrxValue(features[static_cast<std::size_t>((i * 7 + 3) % n)]));
        // Forms a ring: the last feature refers to the first.
        feature->SetAttribute("Owned",
                              VELDrxValue(features[static_cast<std::size_t>((i + 1) % n)]));
        feature->SetAttributeList("Links", {VELDrxValue(features[0]), VELDrxValue(feature)});
        // The first such i is 2, so i - 1 is a valid index. Fathers have indices 1, 4, 7 and so
        // on, which get no father here, so no cycle arises.
        if (i % 3 == 2) feature->SetFather(features[static_cast<std::size_t>(i - 1)]);
        // The first such i is 5, which refers to 3; the index never falls below 0.
        if (i % 6 == 5) feature->SetReferenceFeature(features[static_cast<std::size_t>(i - 2)]);
    }
    // At least one literal of each type even for n = 1; n = 1000 gives 143 of each.
    for (int i = 0; i < n / 7 + 1; ++i) {
        container->CreateLiteral(("Int." + std::to_string(i)).c_str(), tk_integer, VELDrxValue(-i));
        container->CreateLiteral(("Dbl." + std::to_string(i)).c_str(), tk_double,
                                 VELDrxValue(i / 7.0));
        container->CreateLiteral(("Str." + std::to_string(i)).c_str(), tk_string,
                                 VELDrxValue("it's text"));
    }
    std::string document = StreamContainer(container);
    container->Release();
    return document;
}

// With 1 and 2 features the references fall back on the same few elements; 10 is the first size
// with derived features and reference features. The expected list is empty, so warnings count too:
// every reference has to find its 'Class' within the document.
TEST(DocumentCheck, GeneratedDocumentsOfEveryKindGiveNothing) {
    for (int n : {1, 2, 10, 1000}) {
        const std::string document = AllKindsDocument(n);
        EXPECT_EQ(Formatted(document), std::vector<std::string>{}) << n << " features";
    }
}

// A million features in one container document (a smaller kind, so that the document stays
// near half a gigabyte).
TEST(DocumentCheck, AMillionFeatureDocumentGivesNothing) {
    constexpr int kFeatures = 1000000;
    VELFeatContainer* container = VELFeatContainer::Create("CheckContainer");
    container->DefineStartUp("Link", {VELAttributeSpec::Single("Count", tk_integer),
                                      VELAttributeSpec::Single("Next", tk_shared)});
    std::vector<VELSpecObject*> features;
    features.reserve(kFeatures);
    // All features come first, since "Next" of each one but the last refers to a feature created
    // after it.
    for (int i = 0; i < kFeatures; ++i)
        features.push_back(container->CreateFeature("Link", ("L" + std::to_string(i)).c_str()));
    for (int i = 0; i < kFeatures; ++i) {
        features[static_cast<std::size_t>(i)]->SetAttribute("Count", VELDrxValue(i));
        // The remainder closes the ring at index 999999, which refers to 0, so no reference is
        // left without its 'Class' and none gives the catalog warning.
        features[static_cast<std::size_t>(i)]->SetAttribute(
            "Next", VELDrxValue(features[static_cast<std::size_t>((i + 1) % kFeatures)]));
    }
    const std::string document = StreamContainer(container);
    container->Release();
    // Checks the string in place; CheckBytes would make a second copy of a text of this size.
    VELXMLDocumentCheck check;
    // Must stop the test on failure: a check that runs out of memory has no records, and the
    // comparison below would then pass without having shown anything.
    ASSERT_TRUE(check.Check(document.data(), document.size()));
    EXPECT_EQ(check.Records().size(), 0u);
    // Prints only the first record, enough to find the cause; comparing formatted lists could
    // print a line for each of a million features.
    if (!check.Records().empty()) ADD_FAILURE() << Format(check.Records().front());
}

}  // namespace
