// A source of fresh random UUIDs that draws the operating system's entropy in blocks, for the
// modeler's own use: a thread's UUIDs, and a container's, which makes one per feature.
#pragma once

#include <cstddef>

#include "VELUuid.h"

/// Hands out version-4 UUIDs from a block of entropy of its own, which it refills when the
/// block runs out and after a fork. Used by one thread at a time. A zero-initialised source is
/// an empty one (it has no constructor, so that a thread's source needs no guard).
class VELUuidSource {
public:
    /// A new random UUID (version 4, RFC 4122 variant).
    VELUuid Next();
    /// Writes the 16 bytes of a new random UUID to bytes.
    void Fill(unsigned char* bytes);
    /// Wipes the bytes not handed out yet, so that memory given back holds none of them; the
    /// source is empty afterwards.
    void Wipe() noexcept;

private:
    unsigned char block_[4096];
    std::size_t left_;     ///< bytes of block_ not yet handed out, at its end
    unsigned generation_;  ///< the fork generation block_ was drawn in
};
