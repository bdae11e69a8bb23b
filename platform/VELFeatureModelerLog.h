/// \file
/// The error log of the feature modeler: records are kept in memory, process-wide and guarded.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "VELPlatformApi.h"
#include "VELUnicodeString.h"

/// One record of the error log.
struct VELErrorLogRecord {
    char severity = 'E';  ///< 'E' for an error
    std::string tag;      ///< the module that wrote it ("DRX-XML")
    std::string message;  ///< what happened
    int number = 0;       ///< a number the module gives the message
    std::vector<std::pair<std::string, std::string>> parameters;  ///< key-value pairs, in order
};

/// A record being written: logerr opens it, parm adds a key-value pair, end adds it to the log.
/// A record that is destroyed without end is added too. The log's room for the record is taken
/// when it is opened, so that adding it never allocates and never throws.
class VELPLATFORM_API VELErrorRecord {
public:
    /// An open record; logerr makes them.
    explicit VELErrorRecord(VELErrorLogRecord record);
    /// Takes other's record over; other adds nothing to the log any more.
    VELErrorRecord(VELErrorRecord&& other) noexcept;
    VELErrorRecord(const VELErrorRecord&) = delete;
    VELErrorRecord& operator=(const VELErrorRecord&) = delete;
    ~VELErrorRecord();
    /// Adds the pair key, value to the record.
    ///@{
    VELErrorRecord& parm(const char* key, const char* value);
    VELErrorRecord& parm(const char* key, const VELUnicodeString& value);
    ///@}
    /// Adds the record to the log (once).
    void end() noexcept;

private:
    VELErrorLogRecord record_;
    bool open_ = true;
};

/// Opens a record of the error log: logerr('E', "DRX-XML", message, 0).parm(k, v).end().
VELPLATFORM_API VELErrorRecord logerr(char severity, const char* tag, const char* message,
                                      int number);

/// The process-wide error log.
class VELPLATFORM_API VELErrorLog {
public:
    /// A copy of the records, oldest first.
    static std::vector<VELErrorLogRecord> Records();
    /// Number of records.
    static std::size_t Count();
    /// Removes every record.
    static void Clear();
};
