// The document check as the tool shows it: records in the form that editors and CI annotators
// read ("FILE:LINE:COLUMN: error: message"), as JSON, and as warnings of the import commands.
#pragma once

#include <string>

#include "VELXMLCheck.h"

// "FILE:LINE:COLUMN: error|warning: message".
std::string FormatCheckRecord(const std::string& path, const VELXMLCheckRecord& record);

// Appends the record as one JSON object (the message is UTF-8 without control bytes).
void AppendCheckRecordJson(std::string& out, const std::string& path,
                           const VELXMLCheckRecord& record);

// Prints the text-level findings of the check of text (cut short, a NUL inside, no document at
// all) on standard error as warnings, before an import of it, each after "velxml: " as every
// message of the tool.
void WarnAboutDocumentText(const std::string& path, const std::string& text);
