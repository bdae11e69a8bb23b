// The readable summary that `velxml import` prints: the features created, their attributes and
// values, the references that could not be resolved, and the error-log records.
#pragma once

#include <string>

#include "DocumentImport.h"
#include "ToolIO.h"

// Appends the summary to sink piece by piece, so that the summary of a large document is never
// held whole.
void WriteImportSummary(const DocumentImport& outcome, const std::string& path, OutputSink& sink);

// One error-log record on one line: severity, tag, quoted message, number and key="value"
// parameters.
std::string FormatLogRecord(const VELErrorLogRecord& record);

// One unresolved reference on one line: "FEATURE".ATTRIBUTE -> TARGETREF.
std::string FormatUnresolvedReference(const UnresolvedReference& reference);
