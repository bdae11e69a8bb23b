// Argument reading shared by the subcommands (see CommandLine.h).
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "TextEscape.h"
#include "ToolIO.h"

bool ParsedCommand::Has(const char* flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

void PrintUsageError(const CommandSyntax& syntax, const std::string& message) {
    PrintError(message);
    std::fprintf(stderr, "usage: %s (see 'velxml %s --help')\n", syntax.usage, syntax.name);
}

namespace {

bool IsFlagOf(const CommandSyntax& syntax, const std::string& word) {
    return std::any_of(syntax.flags.begin(), syntax.flags.end(),
                       [&](const char* flag) { return word == flag; });
}

}  // namespace

std::optional<ParsedCommand> ParseCommand(const CommandSyntax& syntax,
                                          const std::vector<std::string>& args) {
    ParsedCommand parsed;
    bool optionsEnded = false;
    // A second output would silently replace the first.
    bool outputTwice = false;
    auto setOutput = [&](std::string value) {
        outputTwice = outputTwice || parsed.output.has_value();
        parsed.output = std::move(value);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (IsFlagOf(syntax, word)) {
            if (!parsed.Has(word.c_str())) parsed.flags.push_back(word);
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
    if (parsed.output && parsed.output->empty()) {
        PrintUsageError(syntax, "the output file name is empty");
        return std::nullopt;
    }
    const int count = static_cast<int>(parsed.operands.size());
    if (count < syntax.minOperands) {
        PrintUsageError(syntax,
                        std::string("missing operand (expected ") + syntax.operandNames + ")");
        return std::nullopt;
    }
    if (count > syntax.maxOperands) {
        PrintUsageError(syntax,
                        "unexpected operand " + QuotedText(parsed.operands[syntax.maxOperands]));
        return std::nullopt;
    }
    return parsed;
}
