/// \file
/// The document check: every way in which a text departs from the feature document format that
/// export writes, and from what import can take, as records with a line and a column. The
/// parser itself never reports; this check reads the text on its own and changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "VELXMLApi.h"

/// How serious a finding is: an error departs from the format or loses data on import; a
/// warning marks what import takes but may not mean what the writer meant.
enum class VELXMLCheckSeverity {
    kError,   ///< the document departs from the format, or import loses or misreads data
    kWarning  ///< import takes it, but it may not be what the writer meant
};

/// What a finding is about.
enum class VELXMLCheckCategory {
    /// The bytes themselves: a NUL inside, a text cut short (inside a tag, a value, an open
    /// element), bytes that are not UTF-8, a file that is not a feature document at all.
    kText,
    /// The shape: header line, elements and their nesting, attributes, their order, their
    /// values' tables and the exact separators.
    kShape,
    /// The meaning: Base64 forms, identities, references, literal bodies, number ranges.
    kMeaning
};

/// One finding of the check, at the byte where it is seen.
struct VELXMLCheckRecord {
    /// Error or warning.
    VELXMLCheckSeverity severity = VELXMLCheckSeverity::kError;
    /// What it is about.
    VELXMLCheckCategory category = VELXMLCheckCategory::kShape;
    /// Bytes of the text before the place of the finding.
    std::size_t offset = 0;
    /// Line of the place, from 1 (lines end at line feeds).
    std::size_t line = 1;
    /// Column of the place, from 1, in bytes.
    std::size_t column = 1;
    /// One line of plain text, without the place; document texts in it are quoted and their
    /// control bytes and bytes that are not UTF-8 written as `\xNN`.
    std::string message;
};

/// Checks a feature document (feature or container kind) and keeps its findings.
class VELXML_API VELXMLDocumentCheck {
public:
    /// An empty check: no records.
    VELXMLDocumentCheck();
    /// Frees the records.
    ~VELXMLDocumentCheck();
    /// Not copyable: a check holds the records of one text.
    VELXMLDocumentCheck(const VELXMLDocumentCheck&) = delete;
    /// Not assignable.
    VELXMLDocumentCheck& operator=(const VELXMLDocumentCheck&) = delete;

    /// Checks the length bytes at text (they need no NUL after them; a NUL among them is a
    /// finding, since the parser stops at it) and replaces the records by its findings,
    /// ordered by place. Returns true; false, with no records, when memory ran out.
    /// Note: a valid document that export wrote gives no record.
    bool Check(const char* text, std::size_t length);

    /// The findings of the last Check, ordered by place.
    const std::vector<VELXMLCheckRecord>& Records() const { return records_; }
    /// The number of records that are errors.
    std::size_t ErrorCount() const;
    /// The number of records that are warnings.
    std::size_t WarningCount() const;

private:
    std::vector<VELXMLCheckRecord> records_;
};
