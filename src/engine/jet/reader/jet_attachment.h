// The stored form of an attached file (the FileData column of an
// attachment field's hidden table), unpacked to the file's own bytes. A pure
// function over bytes with its own bounds.
#pragma once

#include <optional>

#include "engine/value.h"

namespace orvane::engine::jet {

// The largest attached file that is unpacked; a stored length past it is
// refused as damage (answers to the driver are capped at 512 MB as well).
constexpr std::size_t maxAttachmentSize = 256u * 1024u * 1024u;

// `stored`: a 32-bit little-endian flag (1: deflated with zlib, 0: as is)
// and the 32-bit length of what follows unpacked, then that content: a
// 32-bit header length, 4 bytes, the 32-bit character count and the UTF-16
// file extension with its NUL, and after the header the file's bytes.
// Nothing when the stored bytes are not of that form.
std::optional<Bytes> attachedFile(const Bytes& stored);

} // namespace orvane::engine::jet
