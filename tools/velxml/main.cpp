// velxml: writes the built-in sample model as a feature document, imports feature documents,
// shows and rewrites node trees. Results go to standard output, messages to standard error.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "TextEscape.h"
#include "ToolIO.h"
#include "VELXMLVersion.h"

namespace {

// Turns the command line into a call of one subcommand and its result into the exit status of the
// process. A single table ties each subcommand's syntax and help texts to the function that runs
// it; the overview, the per-command help and the dispatch all read that table, so they cannot
// disagree about which subcommands exist. Main answers the global words itself and hands other
// known names to RunSubcommand, which parses the remaining arguments before it runs anything.
// Exceptions that reach main end as a message and an exit status.
struct Subcommand {
    CommandSyntax syntax;
    const char* summary;  // one line for the overview
    const char* help;     // what `velxml NAME --help` adds below the usage line
    // Its return value becomes the exit status unchanged. RunTree and RunWrite index the operands
    // without counting them, so they depend on the parse having settled the number beforehand.
    int (*run)(const ParsedCommand&);
};

// The table is built on the first call rather than before main, so an allocation that fails while
// building it is caught by main's handlers. It is const and lives until the process ends, which
// keeps the pointers that FindSubcommand hands out valid. A new row is enough to make a subcommand
// known to the overview, the help and the dispatch; the order of the rows is the order of the
// overview.
const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> subcommands = {
        {{"check", "velxml check [--json] FILE...", {"--json"}, false, 1, 1 << 30, "FILE"},
         "report where documents depart from the feature document format",
         "Reads each FILE and prints every way in which it departs from the feature document\n"
         "format and from what import can take, one a line, as FILE:LINE:COLUMN: error|warning:\n"
         "message (lines from 1, columns from 1 in bytes), then a summary line per file. Exit\n"
         "status 0 when no file has errors, 1 when one has, 2 when a file cannot be read.\n"
         "\n"
         "  --json         print the records of all files as one JSON array instead:\n"
         "                 [{\"file\":S,\"line\":N,\"column\":N,\"offset\":N,\n"
         "                   \"severity\":\"error\"|\"warning\",\n"
         "                   \"category\":\"text\"|\"shape\"|\"meaning\",\"message\":S},...]\n",
         RunCheck},
        {{"demo",
          "velxml demo [--container] [--exact-doubles] [--catalog-output FILE] [-o FILE]",
          {"--container", "--exact-doubles"},
          true,
          0,
          0,
          "",
          {"--catalog-output"}},
         "write the feature document of the built-in sample model",
         "Builds the sample model in memory (a bracket: sketches, a pad, a pocket, a fillet and\n"
         "a hole pattern that refer to each other, literal parameters, lists of doubles,\n"
         "booleans and octets, a screw from a catalog of standard parts, texts in several\n"
         "languages) and writes the feature document of its main feature.\n"
         "\n"
         "  --container    write the container document (every member) instead\n"
         "  --exact-doubles  write every double so that it reads back bit for bit\n"
         "  --catalog-output FILE\n"
         "                 also write the container document of the catalog of standard\n"
         "                 parts (use name StandardParts) to FILE\n"
         "  -o FILE        write to FILE instead of standard output (\"-\": standard output)\n",
         RunDemo},
        {{"diff",
          "velxml diff [--ignore-stamps] [--map-uuids] OLD NEW",
          {"--ignore-stamps", "--map-uuids"},
          false,
          2,
          2,
          "OLD and NEW"},
         "show what changed between two feature documents",
         "Compares the features of OLD and NEW (feature or container documents) by their\n"
         "\"Uuid\" and prints one line a change under '--- OLD' and '+++ NEW' headers: '-' a\n"
         "feature, attribute or value removed, '+' added, '~' changed (name, type, alias, stamp,\n"
         "version, flag, reference feature, father; per attribute its type, list, access,\n"
         "quality, stamp, and each value, list positions from 1, texts decoded, doubles by\n"
         "value, references by their target's name). Exit status 0 when the two are equal, 1\n"
         "when they differ, 2 when a file cannot be read or parsed.\n"
         "\n"
         "  --ignore-stamps  leave update stamps out\n"
         "  --map-uuids      pair the features of the two documents by their order of\n"
         "                   appearance (for documents whose UUIDs were all made fresh)\n",
         RunDiff},
        {{"import",
          "velxml import [--catalog NAME=FILE]... [--keep-uuids] [--strict] FILE",
          {"--keep-uuids", "--strict"},
          false,
          1,
          1,
          "FILE",
          {"--catalog"}},
         "import a feature document or a whole model and summarise what was created",
         "Imports the feature document FILE into a fresh in-memory container, in which every\n"
         "feature type that the document names has a startup that declares no attribute, and\n"
         "prints the features created with their attributes and values, the references that\n"
         "could not be resolved and the error-log records. Exit status 1 when FILE cannot be\n"
         "read or parsed. A FILE of \"-\" is standard input.\n"
         "\n"
         "A container document is loaded as a whole model into a container of the class that\n"
         "its \"Package\" names: every feature element with its links, the catalogs it uses\n"
         "found among those given. Problems go to standard error as FILE:LINE: UUID: message.\n"
         "\n"
         "  --catalog NAME=FILE\n"
         "                 the catalog that the model's \"UseNames\" calls NAME, from its\n"
         "                 container document FILE (loaded first, identities kept); repeatable\n"
         "  --keep-uuids   features keep the document's UUIDs\n"
         "  --strict       refuse the document on its first problem (exit status 1)\n",
         RunImport},
        {{"roundtrip",
          "velxml roundtrip [--catalog NAME=FILE]... [--keep-uuids] [--exact-doubles] "
          "[--strict] FILE [-o OUT]",
          {"--keep-uuids", "--exact-doubles", "--strict"},
          true,
          1,
          1,
          "FILE",
          {"--catalog"}},
         "import a feature document or a whole model and write it again",
         "Imports FILE as 'velxml import' does and writes the feature document of the first\n"
         "imported feature. References that could not be resolved and error-log records are\n"
         "reported on standard error. Exit status 1 when the import fails or gives no first\n"
         "feature.\n"
         "\n"
         "A container document is loaded as 'velxml import' loads it, and the container\n"
         "document of the loaded model is written; with --keep-uuids and --exact-doubles it is\n"
         "the input again but for the \"Package\" element's fresh \"Uuid\".\n"
         "\n"
         "  --catalog NAME=FILE, --keep-uuids, --strict   as for 'velxml import'\n"
         "  --exact-doubles  write every double so that it reads back bit for bit\n"
         "  -o OUT         write to OUT instead of standard output (\"-\": standard output)\n",
         RunRoundtrip},
        {{"tree", "velxml tree [--json] FILE", {"--json"}, false, 1, 1, "FILE"},
         "show the node tree that the parser builds for a file",
         "Parses FILE with the library's XML parser and shows the tree: one line per element\n"
         "(tag and attributes, indented by depth, at most 64 levels; deeper lines start with\n"
         "their depth, \"[65] \") and per piece of text. A FILE of \"-\" is standard input.\n"
         "\n"
         "  --json         print the canonical JSON form on one line:\n"
         "                 {\"tag\":S,\"attributes\":[[S,S],...],\"content\":S|null,\n"
         "                  "
         "\"firstContent\":S|null,\"fatherNodeContent\":S|null,\"children\":[...]}\n"
         "                 each byte of a text is the code point of its value; '\"' and '\\'\n"
         "                 are escaped, bytes below 0x20 and 0x7F become \\u00xx.\n"
         "                 Prints null (exit status 1) when the file gives no tree.\n",
         RunTree},
        {{"write", "velxml write IN OUT", {}, false, 2, 2, "IN and OUT"},
         "parse a file and write its node tree to another file",
         "Parses IN with the library's XML parser and writes the tree to OUT with the library's\n"
         "file writer. Exit status 1 when IN gives no tree or OUT cannot be written. An IN or\n"
         "OUT of \"-\" is standard input or output.\n",
         RunWrite},
    };
    return subcommands;
}

// Shared by the overview and the hint after a usage error, so that both show the same form.
constexpr const char* kUsageLine = "velxml SUBCOMMAND [OPTIONS] [OPERANDS]";

std::string OverviewText() {
    std::string text = std::string("usage: ") + kUsageLine +
                       "\n"
                       "       velxml --help [SUBCOMMAND] | --version\n"
                       "\n"
                       "Feature models to XML documents and back.\n"
                       "\n"
                       "subcommands:\n";
    for (const Subcommand& sub : Subcommands()) {
        char line[160];
        // Names are padded to 10 columns so that the summaries line up: "tree" gets 6 blanks and
        // then the separating one. The buffer leaves room for a summary of 145 bytes (2 + 10 + 1
        // before it, the line feed and the NUL after it); snprintf would cut a longer one and lose
        // its line feed, running two entries together.
        std::snprintf(line, sizeof line, "  %-10s %s\n", sub.syntax.name, sub.summary);
        text += line;
    }
    text +=
        "\n"
        "'velxml SUBCOMMAND --help' describes each. A FILE, IN or OUT of \"-\" is standard\n"
        "input or output. Exit status: 0 success, 1 an input that cannot be read, parsed\n"
        "or imported (or an output that cannot be written), 2 a usage error.\n";
    return text;
}

// Goes to standard error, so that a script that captures standard output never takes the hint for
// a result.
void PrintUsageHint() {
    std::fprintf(stderr, "usage: %s (see 'velxml --help')\n", kUsageLine);
}

// Help and version texts go to standard output like any result: a failed write is exit 1.
int PrintText(const std::string& text) {
    // No path means standard output. WriteResult has already printed the reason for a failure, so
    // only the status is left to choose.
    return WriteResult(std::nullopt, text) ? kExitSuccess : kExitInputError;
}

// Finds the row whose name equals the argument exactly: case counts and abbreviations are not
// accepted, so "tre" gives null. The caller must test for null, and does not own the row.
const Subcommand* FindSubcommand(const std::string& name) {
    for (const Subcommand& sub : Subcommands()) {
        if (name == sub.syntax.name) return &sub;
    }
    return nullptr;
}

// The usage line, a blank line and the row's help. Each help text in the table ends with its own
// line feed, so none is added here.
std::string HelpText(const Subcommand& sub) {
    return std::string("usage: ") + sub.syntax.usage + "\n\n" + sub.help;
}

// Parses the arguments against the row's syntax, then either shows the help or runs the
// subcommand. Help is answered before run is called, so asking for it opens no input and writes no
// output file.
int RunSubcommand(const Subcommand& sub, const std::vector<std::string>& args) {
    const std::optional<ParsedCommand> parsed = ParseCommand(sub.syntax, args);
    // Nothing is printed on this path; whatever the user is told about the mistake comes from
    // ParseCommand.
    if (!parsed) return kExitUsageError;
    if (parsed->help) return PrintText(HelpText(sub));
    return sub.run(*parsed);
}

// Returns the status as well as printing, so that a caller can report and leave in one return
// statement.
int UsageError(const std::string& message) {
    PrintError(message);
    PrintUsageHint();
    return kExitUsageError;
}

// "velxml --help", "velxml --help SUBCOMMAND"; anything more is a usage error.
int RunHelp(const std::vector<std::string>& operands) {
    if (operands.empty()) return PrintText(OverviewText());
    // The count is checked before the name, and only the first extra operand is reported: "--help
    // foo bar" complains about "bar", although "foo" is unknown too.
    if (operands.size() > 1) return UsageError("unexpected operand " + QuotedText(operands[1]));
    const Subcommand* sub = FindSubcommand(operands[0]);
    if (sub == nullptr) return UsageError("unknown subcommand " + QuotedText(operands[0]));
    return PrintText(HelpText(*sub));
}

int Main(int argc, char** argv) {
    // Must come first: it guarantees that argv[1] exists and that the range from argv + 2 to argv
    // + argc below is valid. With argc 2 that range is empty.
    if (argc < 2) return UsageError("missing subcommand");
    const std::string first = argv[1];
    // Everything after the first word, untouched: "velxml tree --json a.xml" gives first "tree"
    // and rest {"--json", "a.xml"}.
    const std::vector<std::string> rest(argv + 2, argv + argc);
    // The global words are compared before the table is searched, so a row named "help" could
    // never be reached.
    if (first == "--help" || first == "-h" || first == "help") return RunHelp(rest);
    if (first == "--version") {
        if (!rest.empty()) return UsageError("unexpected operand " + QuotedText(rest[0]));
        return PrintText(std::string("velxml ") + VELXMLGetVersion() + "\n");
    }
    if (const Subcommand* sub = FindSubcommand(first)) return RunSubcommand(*sub, rest);
    // An empty argument is fine here: index 0 of an empty std::string reads as a NUL, so it is
    // reported as an unknown subcommand and shown as "".
    return UsageError((first[0] == '-' ? "unknown option " : "unknown subcommand ") +
                      QuotedText(first));
}

}  // namespace

// The last stop for exceptions. Catching them here unwinds the stack, so files and temporary state
// held by objects are released before the process ends. bad_alloc derives from std::exception and
// must therefore be caught first, or it would be reported as an internal error.
int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // A literal goes through the string_view parameter without building a string, which
        // matters when memory has just run out.
        PrintError("out of memory");
        return kExitInputError;
    } catch (const std::exception& error) {
        PrintError(std::string("internal error: ") + error.what());
        return kExitInputError;
    }
}
