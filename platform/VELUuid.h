/// \file
/// UUIDs: random version-4 identities from the operating system's entropy, and their text.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "VELPlatformApi.h"

/// A 16-byte identity of a feature or container.
class VELPLATFORM_API VELUuid {
public:
    /// A newly created random UUID (version 4, RFC 4122 variant).
    VELUuid();
    /// The UUID of a canonical text (8-4-4-4-12 hexadecimal digits, either case);
    /// the nil UUID for any other text, null included.
    explicit VELUuid(const char* text);
    /// The nil UUID (all bytes 0).
    static VELUuid Nil() noexcept;

    /// Length of the canonical lower-case text (8-4-4-4-12 digits).
    static constexpr std::size_t kTextLength = 36;

    /// Writes the canonical lower-case text (36 characters and a NUL) into buffer,
    /// which must hold at least 60 bytes.
    void UUID_to_chaine(char* buffer) const;
    /// Writes the canonical lower-case text without a NUL: kTextLength bytes at out.
    void WriteText(char* out) const noexcept;
    /// The canonical lower-case text.
    std::string ToString() const;
    /// True for the nil UUID.
    bool IsNil() const noexcept;
    /// The 16 bytes, in the order of the text.
    const unsigned char* Bytes() const noexcept { return bytes_; }

    /// Comparison of the 16 bytes.
    ///@{
    bool operator==(const VELUuid& other) const noexcept;
    bool operator!=(const VELUuid& other) const noexcept { return !(*this == other); }
    ///@}

private:
    friend class VELUuidSource;
    struct NilTag {};
    explicit VELUuid(NilTag) noexcept;

    unsigned char bytes_[16];
};

/// \cond INTERNAL
template <>
struct std::hash<VELUuid> {
    // The bytes are random already, so folding them is a good hash.
    std::size_t operator()(const VELUuid& u) const noexcept {
        std::size_t h = 0;
        for (std::size_t i = 0; i + sizeof(std::size_t) <= 16; i += sizeof(std::size_t)) {
            std::size_t part;
            std::memcpy(&part, u.Bytes() + i, sizeof part);
            h ^= part + 0x9e3779b9u + (h << 6) + (h >> 2);
        }
        return h;
    }
};
/// \endcond
