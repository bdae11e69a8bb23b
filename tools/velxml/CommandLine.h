// The arguments of one subcommand: its flags, its options with a value, and its operands, read
// by the rules every subcommand shares ("--" ends the options; "-o FILE" and "-oFILE" and
// "--output=FILE" are the same).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a subcommand accepts.
struct CommandSyntax {
    const char* name;                // "tree"
    const char* usage;               // "velxml tree [--json] FILE"
    std::vector<const char*> flags;  // "--json"
    bool takesOutput = false;        // "-o FILE" / "--output FILE"
    int minOperands = 0;
    int maxOperands = 0;
    const char* operandNames = "";  // "FILE", "IN and OUT": named when operands are missing
    // Options that take a value ("--catalog NAME=FILE" or "--catalog=NAME=FILE"), each
    // repeatable.
    std::vector<const char*> valueOptions = {};
};

struct ParsedCommand {
    bool help = false;                  // "--help" or "-h" was given
    std::vector<std::string> flags;     // the flags given, as spelt in the syntax
    std::optional<std::string> output;  // the value of "-o"
    std::vector<std::string> operands;

    // The values of the value options, in the order given.
    std::vector<std::pair<std::string, std::string>> values;

    bool Has(const char* flag) const;
    // The values given to a value option, in order.
    std::vector<std::string> ValuesOf(const char* option) const;
};

// Reads args (the words after the subcommand's name). On a usage error it prints
// "velxml: MESSAGE" and the one-line usage hint to standard error and gives nothing.
std::optional<ParsedCommand> ParseCommand(const CommandSyntax& syntax,
                                          const std::vector<std::string>& args);

// Prints "velxml: MESSAGE" and "usage: USAGE (see 'velxml NAME --help')" to standard error.
void PrintUsageError(const CommandSyntax& syntax, const std::string& message);
