// The readable summary that `velxml import` prints: the features created, their attributes and
// values, the references that could not be resolved, and the error-log records.
#pragma once

#include <string>

#include "DocumentImport.h"

std::string FormatImportSummary(const DocumentImport& outcome, const std::string& path);

// One error-log record on one line: severity, tag, quoted message, number and key="value"
// parameters.
std::string FormatLogRecord(const VELErrorLogRecord& record);

// One unresolved reference on one line: "FEATURE".ATTRIBUTE -> TARGETREF.
std::string FormatUnresolvedReference(const UnresolvedReference& reference);
