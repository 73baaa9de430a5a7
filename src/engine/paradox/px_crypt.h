// Protected (encrypted) Paradox tables: the check of a password against
// the header's key and the decryption of data and blob blocks. Each block
// is enciphered in chunks of 256 bytes, each chunk on its own (data blocks
// by the chunk's place in the block and the block's number, blob files by
// the key alone), so any aligned chunk can be read by itself.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::engine::paradox {

// The key the header stores for a table protected by `password`; 0 for an
// empty password.
std::uint32_t passwordKey(const std::string& password);

constexpr std::size_t cryptChunk = 256;

// Deciphers one chunk of data block `block` (1-based), its `chunk`-th.
void decryptDataChunk(std::uint8_t* bytes, std::uint32_t key, unsigned chunk, std::uint32_t block);
// Deciphers one chunk of a blob (.MB) file.
void decryptBlobChunk(std::uint8_t* bytes, std::uint32_t key);

} // namespace orvane::engine::paradox
