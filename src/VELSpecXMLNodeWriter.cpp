// The file writer of the XML node tree: every element with a start and an end tag, the
// character data kept by the parser between them, no escaping.
#include <cstdio>
#include <cstring>
#include <vector>

#include "VELSpecXMLNode.h"
#include "VELXMLGuard.h"

namespace {

// Collects the first failure of a sequence of writes to one stream, and counts the bytes. Without
// a stream it only counts: the size of a file is found by the walk that writes it.
class TextOutput {
public:
    explicit TextOutput(std::FILE* file) : file_(file) {}

    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Put(const char* text, std::size_t length) {
        written_ += length;
        if (file_ != nullptr && length != 0 && std::fwrite(text, 1, length, file_) != length)
            failed_ = true;
    }
    // The attribute piece name="value".
    void PutAttribute(const char* name, const char* value) {
        Put(name);
        Put("=\"", 2);
        Put(value);
        Put("\"", 1);
    }
    // A line end flushes the stream, so that each finished line reaches the file.
    void EndLine() {
        Put("\n", 1);
        if (file_ != nullptr && std::fflush(file_) != 0) failed_ = true;
    }
    bool Failed() const { return failed_ || (file_ != nullptr && std::ferror(file_) != 0); }
    std::size_t Written() const { return written_; }

private:
    std::FILE* file_;  // null: count only
    bool failed_ = false;
    std::size_t written_ = 0;
};

}  // namespace

int VELSpecXMLNode::writeInFile(const char* path) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return 1;
    // The stack of open elements may run out of memory: the file is closed all the same.
    int result = VELXMLGuardAllocation(1, [&] { return write(file); });
    if (std::fclose(file) != 0) result = 1;
    return result;
}

std::size_t VELSpecXMLNode::getWrittenSize() const {
    return VELXMLGuardAllocation(std::size_t{0}, [&] {
        std::size_t size = 0;
        write(nullptr, &size);
        return size;
    });
}

// Iterative because the depth of a tree follows its input: the stack holds the elements whose
// start tag is written and whose end tag is not.
int VELSpecXMLNode::write(std::FILE* file, std::size_t* written) const {
    TextOutput out(file);
    auto writeStartTag = [&out](const VELSpecXMLNode* node) {
        out.Put("<", 1);
        out.Put(node->tag_);
        auto* attribute =
            static_cast<const VELSpecXMLAttribute*>(node->getFirstAttributePosition());
        if (attribute != nullptr && node->nextAttribute(attribute) == nullptr) {
            out.Put(" ", 1);
            out.PutAttribute(attribute->getName(), attribute->getValue());
        } else if (attribute != nullptr) {
            out.EndLine();
            for (; attribute != nullptr; attribute = node->nextAttribute(attribute)) {
                out.Put("\t", 1);
                out.PutAttribute(attribute->getName(), attribute->getValue());
                out.EndLine();
            }
        }
        out.Put(">", 1);
        if (node->firstContent_ != nullptr) out.Put(node->firstContent_);
    };
    auto writeEndTag = [&out](const VELSpecXMLNode* node) {
        out.Put("</", 2);
        out.Put(node->tag_);
        out.Put(">", 1);
    };

    std::vector<const VELSpecXMLNode*> open;
    const VELSpecXMLNode* node = this;
    for (;;) {
        writeStartTag(node);
        if (node->firstChild_ != nullptr) {
            open.push_back(node);
            node = node->firstChild_;
            continue;
        }
        // node is finished; finish its ancestors whose last child it ends.
        for (;;) {
            writeEndTag(node);
            if (open.empty()) {
                if (written != nullptr) *written = out.Written();
                return out.Failed() ? 1 : 0;
            }
            if (node->fatherNodeContent_ != nullptr) out.Put(node->fatherNodeContent_);
            if (node->next_ != nullptr) {
                node = node->next_;
                break;
            }
            node = open.back();
            open.pop_back();
        }
    }
}
