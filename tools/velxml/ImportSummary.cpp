// The summary of `velxml import` (see ImportSummary.h). Texts from the document are quoted with
// control characters escaped, so that no document can drive the terminal.
#include "ImportSummary.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "TextEscape.h"

namespace {

// Texts longer than this many bytes are shown cut, with their full length: a document's alias,
// name or value may be megabytes long.
constexpr std::size_t kShownStringBytes = 72;

// text for a person to read, quoted or (for names and types) bare, its control characters
// escaped; cut at a character boundary when long: "text..." (1840 bytes).
std::string ShownText(std::string_view text, bool quoted) {
    // Length in bytes of the part to show; it stays equal to the full size unless the text is too
    // long, which the later test for a cut relies on.
    std::size_t cut = text.size();
    if (text.size() > kShownStringBytes) {
        // Reading the byte at this index is in range because the text is longer than the limit.
        // The loop steps back over UTF-8 continuation bytes, so a character that straddles the
        // limit is dropped whole: with a three-byte character at bytes 71 to 73, the cut moves
        // from 72 to 71.
        cut = kShownStringBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    }
    // Cutting comes before escaping, so an escape sequence is never split; the limit counts
    // document bytes, and the escaped result may be longer.
    std::string out = QuotedText(text.substr(0, cut));
    // Relies on QuotedText putting exactly one quote character at each end.
    if (!quoted) out = out.substr(1, out.size() - 2);
    if (cut == text.size()) return out;
    // For quoted text the dots go in front of the closing quote, for bare text at the end.
    out.insert(quoted ? out.size() - 1 : out.size(), "...");
    out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string QuoteValue(std::string_view text) {
    return ShownText(text, true);
}

// A name shown without quotes.
std::string Bare(std::string_view text) {
    return ShownText(text, false);
}

// The shortest text that reads back as the same double; independent of the C locale.
std::string FormatDouble(double value) {
    char text[32];
    // The shortest form of a double needs at most 24 characters, so the buffer has room. to_chars
    // writes no terminating null, hence the string is built from the pointer range.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

// The document's keyword for a value kind.
std::string KindText(TCKind kind) {
    switch (kind) {
        case tk_double:
            return "Double";
        case tk_boolean:
            return "Boolean";
        case tk_octet:
            return "Binary";
        case tk_string:
            return "String";
        case tk_shared:
            return "Shared";
        case tk_external:
            return "External";
        case tk_composite:
            return "Composite";
        case tk_integer:
            return "Integer";
        // Kinds without a case, such as tk_long or tk_float, are shown by number.
        default:
            return "kind " + std::to_string(static_cast<int>(kind));
    }
}

std::string FeatureLabel(VELISpecObject* feature) {
    // A reference whose target object is missing still gets a label.
    if (feature == nullptr) return "(none)";
    return QuoteValue(feature->GetName().view()) + " (" + Bare(feature->GetType().view()) + ")";
}

bool IsReference(TCKind kind) {
    return kind == tk_shared || kind == tk_composite;
}

// position is 0 for a single value and counts from 1 within a list, as AppendAttribute passes it.
std::string FormatScalar(VELISpecAttrAccess& access, VELISpecAttrKey* key, TCKind kind,
                         int position) {
    switch (kind) {
        case tk_integer:
            return std::to_string(access.GetInteger(key, position));
        case tk_double:
            return FormatDouble(access.GetDouble(key, position));
        case tk_boolean: {
            // A byte other than 0 or 1 is printed as its number, so a stored 2 shows as "2" and
            // not as true.
            const unsigned char b = access.GetBoolean(key, position);
            return b == 0 ? "false" : b == 1 ? "true" : std::to_string(b);
        }
        case tk_octet:
            return std::to_string(access.GetOctet(key, position));
        case tk_string:
            return QuoteValue(access.GetString(key, position).str());
        default:
            return "(not shown)";
    }
}

// Each qualifier brings its own two leading spaces, so callers append the result directly after a
// value; a public attribute that is neither in nor out gives an empty string.
std::string Qualifiers(VELISpecAttrAccess& access, VELISpecAttrKey* key) {
    std::string text;
    const int quality = access.GetQuality(key);
    if (quality == VELQualityIn) text += "  [IN]";
    if (quality == VELQualityOut) text += "  [OUT]";
    if (access.GetAccessMode(key) != VELAccessPublic) text += "  [private]";
    return text;
}

// One attribute: "  Name  Kind  value" or, for a list, "Kind[n]" and its values (references
// one per line, other values on the same line).
void AppendAttribute(std::string& out, VELISpecAttrAccess& access, VELISpecAttrKey* key,
                     std::size_t nameWidth) {
    const std::string name = key->GetName().str();
    const bool list = key->GetType() == tk_list;
    // For a list the element kind decides how the values are read and printed.
    const TCKind kind = list ? key->GetElementType() : key->GetType();
    std::string head = "  " + Bare(name);
    // Pads to the indent of 2, the widest name and a gap of 2: with nameWidth 6, the name "Len"
    // makes a head of 5 and gets 5 spaces. The comparison comes first because the unsigned
    // subtraction would otherwise wrap.
    head.append(nameWidth + 4 > head.size() ? nameWidth + 4 - head.size() : 1, ' ');
    std::string kindText = KindText(kind);
    if (list) {
        kindText += '[';
        kindText += std::to_string(access.GetListSize(key));
        kindText += ']';
    }
    head += kindText;
    // Same guard as above: "Double[3]" has 9 characters and gets 5 spaces, while a kind text of 14
    // or more gets one.
    head.append(kindText.size() < 14 ? 14 - kindText.size() : 1, ' ');
    out += head;
    if (!access.HasValue(key)) {
        out += "(no value)" + Qualifiers(access, key) + "\n";
        return;
    }
    if (kind == tk_external) {
        out += "(external)" + Qualifiers(access, key) + "\n";
        return;
    }
    // An empty list gives the range 1 to 0, so neither loop below runs.
    const int first = list ? 1 : 0;
    const int last = list ? access.GetListSize(key) : 0;
    if (IsReference(kind)) {
        // Taken once head is complete, so that later references line up under the first arrow.
        std::string indent(head.size(), ' ');
        for (int p = first; p <= last; ++p) {
            ComponentRef<VELISpecObject> target(access.GetSpecObject(key, p));
            out += (p == first ? std::string() : indent) + "-> " + FeatureLabel(target.get());
            out += (p == first ? Qualifiers(access, key) : std::string()) + "\n";
        }
        // With an empty list no reference line was written, so the qualifiers and the line end are
        // added here.
        if (last < first) out += Qualifiers(access, key) + "\n";
        return;
    }
    for (int p = first; p <= last; ++p) {
        if (p != first) out += ", ";
        out += FormatScalar(access, key, kind, p);
    }
    out += Qualifiers(access, key) + "\n";
}

std::string FormatLiteralValue(VELSpecLiteral& literal) {
    VELDrxValue value;
    literal.GetValue(value);
    // The kind comes from the value read, not from the feature's type name.
    switch (value.GetKind()) {
        case tk_integer:
        case tk_long:
            return std::to_string(value.GetInteger());
        case tk_double:
        case tk_float:
            return FormatDouble(value.GetDouble());
        case tk_string:
            return QuoteValue(value.GetString().str());
        default:
            return "(no value)";
    }
}

void AppendFeature(std::string& out, VELSpecObject& feature) {
    const bool literal = feature.IsLiteral() != 0;
    out += literal ? "literal " : "feature ";
    out += QuoteValue(feature.GetName().view()) + "  type " + Bare(feature.GetTypeName().view()) +
           "  alias " + QuoteValue(feature.GetAlias().view());
    // The downcast depends on the IsLiteral test made above.
    if (literal) out += "  value " + FormatLiteralValue(static_cast<VELSpecLiteral&>(feature));
    out += "\n";
    VELISpecAttrAccess_var access(&feature);
    // Without attribute access or a key list, the feature's heading line is all that is printed.
    if (!access) return;
    std::unique_ptr<VELListValVELISpecAttrKey_var> keys(access->ListAttributeKeys());
    if (!keys) return;
    std::size_t width = 0;
    // Keys count from 1. This first pass measures names as Bare shows them, escaped and cut,
    // because AppendAttribute pads that same form.
    for (int k = 1; k <= keys->Size(); ++k) {
        width = std::max(width, Bare((*keys)[k]->GetName().str()).size());
    }
    for (int k = 1; k <= keys->Size(); ++k) AppendAttribute(out, *access, (*keys)[k].get(), width);
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string FormatLogRecord(const VELErrorLogRecord& record) {
    std::string line(1, record.severity);
    line += " " + Bare(record.tag) + " " + QuoteValue(record.message) + " " +
            std::to_string(record.number);
    // Parameters follow in the order the record holds them.
    for (const auto& [key, value] : record.parameters)
        line += " " + Bare(key) + "=" + QuoteValue(value);
    return line;
}

std::string FormatUnresolvedReference(const UnresolvedReference& reference) {
    return QuoteValue(reference.featureName) + "." + QuoteValue(reference.attributeName) + " -> " +
           Bare(reference.targetRef);
}

// The container must be set, as it is dereferenced unchecked. The last text may still be in the
// buffer on return, so the caller has to call Finish on sink and test its result.
void WriteImportSummary(const DocumentImport& outcome, const std::string& path, OutputSink& sink) {
    // Collected before anything is written, since the first line states the count. The pointers
    // are used only while outcome keeps the container.
    std::vector<VELSpecObject*> features;
    for (int i = 0; i < outcome.container->MemberCount(); ++i) {
        VELSpecObject* feature = outcome.container->Member(i)->GetSpecObject();
        if (feature != nullptr) features.push_back(feature);
    }
    std::string& out = sink.Buffer();
    out += "imported " + InputName(path) + ": " + Plural(features.size(), "feature", "features") +
           ", " +
           Plural(outcome.unresolved.size(), "unresolved reference", "unresolved references") +
           ", " + Plural(outcome.log.size(), "log record", "log records") + "\n";
    // RunImport leaves this flag false when it loads a container document as a whole model, so the
    // note appears only for the single-feature import.
    if (outcome.containerDocument) {
        out +=
            "note: a container document. Import takes its \"Package\" element, which has no\n"
            "type, as the one feature element and the \"Class\" elements inside it as its\n"
            "attribute elements, so nothing is created; import the feature document of one\n"
            "feature instead.\n";
    }
    for (VELSpecObject* feature : features) {
        out += "\n";
        AppendFeature(out, *feature);
        // Flushing between features bounds the buffer by about one feature's text beyond the
        // sink's threshold; out stays the sink's own buffer throughout.
        sink.FlushIfLarge();
    }
    out += "\nunresolved references:";
    // The heading is printed even when there is nothing to list, with "none" on the same line.
    out += outcome.unresolved.empty() ? " none\n" : "\n";
    for (const UnresolvedReference& reference : outcome.unresolved) {
        out += "  " + FormatUnresolvedReference(reference) + "\n";
    }
    out += "\nerror log:";
    out += outcome.log.empty() ? " none\n" : "\n";
    for (const VELErrorLogRecord& record : outcome.log) {
        out += "  " + FormatLogRecord(record) + "\n";
        sink.FlushIfLarge();
    }
}
