// Protected (encrypted) Paradox tables: the check of a password against
// the header's key and the decryption of data and blob blocks. Each block
// is enciphered in chunks of 256 bytes, each chunk on its own (data blocks
// by the chunk's place in the block and the block's number, blob files by
// the key alone), so any aligned chunk can be read by itself.
#pragma once

#include <cstdint>
#include <functional>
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

// Reads `len` bytes at `offset` of the file `fd`, whose enciphered chunks
// begin at `base`: the chunks that hold them are read whole and each given
// to `decipher` with its number counted from `base`. Returns how many of the
// bytes the file held.
std::size_t readDeciphered(int fd, const std::string& path, std::uint8_t* out, std::size_t len, std::uint64_t base,
                           std::uint64_t offset, const std::function<void(std::uint8_t*, std::uint64_t)>& decipher);

} // namespace orvane::engine::paradox
