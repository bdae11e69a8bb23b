// Argument reading shared by the subcommands (see CommandLine.h).
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "TextEscape.h"
#include "ToolIO.h"

// Sorts the words after a subcommand's name into flags, option values, an output name and
// operands, as its CommandSyntax allows. ParseCommand makes one pass from left to right and checks
// the output name and the number of operands only after it, so a request for help can skip those
// checks. A word that cannot be read ends the pass at once, with a message and an empty result,
// even if help was asked for before it.
bool ParsedCommand::Has(const char* flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Gives an empty vector when the option was not given, and each value of a repeated option
// otherwise.
std::vector<std::string> ParsedCommand::ValuesOf(const char* option) const {
    std::vector<std::string> given;
    for (const auto& [name, value] : values) {
        if (name == option) given.push_back(value);
    }
    return given;
}

void PrintUsageError(const CommandSyntax& syntax, const std::string& message) {
    PrintError(message);
    std::fprintf(stderr, "usage: %s (see 'velxml %s --help')\n", syntax.usage, syntax.name);
}

namespace {

bool IsFlagOf(const CommandSyntax& syntax, const std::string& word) {
    // The whole word has to match, so a flag with "=value" attached is not taken as that flag.
    return std::any_of(syntax.flags.begin(), syntax.flags.end(),
                       [&](const char* flag) { return word == flag; });
}

// The value option that word is ("--name" or "--name=value"), or null.
const char* ValueOptionOf(const CommandSyntax& syntax, const std::string& word) {
    for (const char* option : syntax.valueOptions) {
        const std::size_t length = std::strlen(option);
        // The character after the name decides: "--catalogs" starts with "--catalog" but is
        // followed by neither the end nor "=", so it does not match.
        if (word.compare(0, length, option) == 0 &&
            (word.size() == length || word[length] == '=')) {
            return option;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<ParsedCommand> ParseCommand(const CommandSyntax& syntax,
                                          const std::vector<std::string>& args) {
    ParsedCommand parsed;
    bool optionsEnded = false;
    // A second output would silently replace the first.
    bool outputTwice = false;
    // A repeated output is only noted here and reported after the loop, so that a later --help
    // still wins.
    auto setOutput = [&](std::string value) {
        outputTwice = outputTwice || parsed.output.has_value();
        parsed.output = std::move(value);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A lone "-" and an empty word are operands, and after "--" so is everything else: "--
        // --json" gives the operand "--json".
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (IsFlagOf(syntax, word)) {
            // A flag given twice is stored once.
            if (!parsed.Has(word.c_str())) parsed.flags.push_back(word);
        } else if (const char* option = ValueOptionOf(syntax, word)) {
            const std::size_t length = std::strlen(option);
            if (word.size() > length) {
                // The first "=" ends the name and later ones belong to the value:
                // "--catalog=NAME=FILE" is cut after 10 characters and leaves "NAME=FILE".
                parsed.values.emplace_back(option, word.substr(length + 1));
            } else if (i + 1 == args.size()) {
                PrintUsageError(syntax, "option " + QuotedText(word) + " needs a value");
                return std::nullopt;
            } else {
                // The next word is the value whatever it looks like, even with a leading dash.
                // Advancing i keeps the loop from reading it again as an option.
                parsed.values.emplace_back(option, args[++i]);
            }
        } else if (syntax.takesOutput && (word == "-o" || word == "--output")) {
            if (i + 1 == args.size()) {
                PrintUsageError(syntax, "option " + QuotedText(word) + " needs a file name");
                return std::nullopt;
            }
            setOutput(args[++i]);
        } else if (syntax.takesOutput && word.rfind("--output=", 0) == 0) {
            setOutput(word.substr(std::strlen("--output=")));
        } else if (syntax.takesOutput && word.rfind("-o", 0) == 0) {
            setOutput(word.substr(2));
        } else {
            PrintUsageError(syntax, "unknown option " + QuotedText(word));
            return std::nullopt;
        }
    }
    if (parsed.help) return parsed;
    if (outputTwice) {
        PrintUsageError(syntax, "the output file is given more than once");
        return std::nullopt;
    }
    // "--output=" with nothing after it, or an empty word after "-o", ends up here.
    if (parsed.output && parsed.output->empty()) {
        PrintUsageError(syntax, "the output file name is empty");
        return std::nullopt;
    }
    // The limits in the syntax are int, so the count is converted to compare like with like.
    const int count = static_cast<int>(parsed.operands.size());
    if (count < syntax.minOperands) {
        PrintUsageError(syntax,
                        std::string("missing operand (expected ") + syntax.operandNames + ")");
        return std::nullopt;
    }
    if (count > syntax.maxOperands) {
        // More operands than the maximum were given, so this index exists and names the first
        // surplus one: with a maximum of 1 and the operands a and b, it is b.
        PrintUsageError(syntax,
                        "unexpected operand " + QuotedText(parsed.operands[syntax.maxOperands]));
        return std::nullopt;
    }
    return parsed;
}
