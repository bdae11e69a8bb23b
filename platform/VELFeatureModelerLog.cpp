// The feature modeler's error log: records kept in memory for the whole process, guarded by a
// mutex so that threads working on different containers may log at the same time.
#include <algorithm>
#include <mutex>

#include "VELFeatureModeler.h"

namespace {

struct ErrorLogStore {
    std::mutex mutex;
    std::vector<VELErrorLogRecord> records;  // guarded by mutex; oldest first
    // Records opened and not yet added; records always has room for all of them, so that
    // adding one (from a destructor, too) never allocates.
    std::size_t open = 0;
};

// Built on first use, so that logging during the start of another unit finds it ready.
ErrorLogStore& Store() {
    static ErrorLogStore store;
    return store;
}

}  // namespace

// The room for the record is taken here, where running out of memory can still be reported
// by an exception: end and the destructor only move the record into it.
VELErrorRecord::VELErrorRecord(VELErrorLogRecord record) : record_(std::move(record)) {
    ErrorLogStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    const std::size_t needed = store.records.size() + store.open + 1;
    if (needed > store.records.capacity()) {
        store.records.reserve(std::max(needed, 2 * store.records.capacity()));
    }
    ++store.open;
}

VELErrorRecord::VELErrorRecord(VELErrorRecord&& other) noexcept
    : record_(std::move(other.record_)), open_(std::exchange(other.open_, false)) {}

VELErrorRecord::~VELErrorRecord() {
    end();
}

VELErrorRecord& VELErrorRecord::parm(const char* key, const char* value) {
    if (open_) record_.parameters.emplace_back(key ? key : "", value ? value : "");
    return *this;
}

VELErrorRecord& VELErrorRecord::parm(const char* key, const VELUnicodeString& value) {
    return parm(key, value.ConvertToChar());
}

void VELErrorRecord::end() noexcept {
    if (!open_) return;
    open_ = false;
    ErrorLogStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.records.push_back(std::move(record_));
    --store.open;
}

VELErrorRecord logerr(char severity, const char* tag, const char* message, int number) {
    VELErrorLogRecord record;
    record.severity = severity;
    record.tag = tag ? tag : "";
    record.message = message ? message : "";
    record.number = number;
    return VELErrorRecord(std::move(record));
}

std::vector<VELErrorLogRecord> VELErrorLog::Records() {
    ErrorLogStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.records;
}

std::size_t VELErrorLog::Count() {
    ErrorLogStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.records.size();
}

void VELErrorLog::Clear() {
    ErrorLogStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.records.clear();
}
