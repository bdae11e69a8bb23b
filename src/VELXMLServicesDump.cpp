// The diagnostic dump: documents written to numbered files of the folder that DRX_CNX_XML names.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VELSystem.h"
#include "VELXMLServicesInternal.h"

namespace {

// The dump folder, read from the environment once in the life of the process.
const std::optional<std::string>& DumpFolder() {
    static const std::optional<std::string> folder = []() -> std::optional<std::string> {
        const char* value = VELGetEnv("DRX_CNX_XML");
        // An empty value is a folder text like any other: joined with a file name it gives
        // the bare name, a file of the current folder.
        if (!value) return std::nullopt;
        return std::string(value);
    }();
    return folder;
}

bool WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The number after the last one each dump tag took in this process, so that a folder that
// fills up is not searched from 1 again on every dump. Guarded by the mutex; few tags exist.
struct DumpNumbers {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> next;  // guarded by mutex

    int NextOf(const char* tag) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : next) {
            if (entry.first == tag) return entry.second;
        }
        return 1;
    }
    // Remembers that number was taken for tag; an earlier number never moves the mark back.
    void Took(const char* tag, int number) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& entry : next) {
            if (entry.first != tag) continue;
            if (entry.second <= number) entry.second = number + 1;
            return;
        }
        next.emplace_back(tag, number + 1);
    }
};

DumpNumbers& TakenDumpNumbers() {
    static DumpNumbers numbers;
    return numbers;
}

void WriteDumpFile(const char* tag, const char* document) {
    const std::optional<std::string>& folder = DumpFolder();
    if (!folder || !tag || !document) return;
    DumpNumbers& numbers = TakenDumpNumbers();
    for (int number = numbers.NextOf(tag); number > 0 && number < INT_MAX; ++number) {
        VELUnicodeString path(folder->c_str());
        VELUnicodeString file(tag);
        file += NumberText(number).view();
        file += ".xml";
        if (VELMakePath(path, file) < 0) return;
        int fd = ::open(path.ConvertToChar(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return;
        }
        // Remembered before the write, which may fail: the name is taken either way.
        try {
            numbers.Took(tag, number);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (WriteAll(fd, document, std::strlen(document))) WriteAll(fd, "\n", 1);
        ::close(fd);
        return;
    }
}

}  // namespace

// The file is created with O_EXCL and O_NOFOLLOW: a number taken in the meantime by another
// dump, or a link planted at the name, moves on to the next number instead of being
// overwritten or followed. The dump is for diagnosis only: when memory runs out it writes
// nothing (or a partial file) and the export or import goes on.
void DumpDocument(const char* tag, const char* document) noexcept {
    try {
        WriteDumpFile(tag, document);
    } catch (...) {
    }
}
