// The subcommands of velxml. Each returns the process's exit code (ToolIO.h).
#pragma once

#include "CommandLine.h"

int RunCheck(const ParsedCommand& command);
int RunDemo(const ParsedCommand& command);
int RunDiff(const ParsedCommand& command);
int RunImport(const ParsedCommand& command);
int RunRoundtrip(const ParsedCommand& command);
int RunTree(const ParsedCommand& command);
int RunWrite(const ParsedCommand& command);
