#pragma once

#include <array>
#include <cstdint>

namespace Platform::Detail {

/// The ChaCha20 block function for four consecutive block counters at once: 256 bytes of key stream
/// (blocks `counter` to `counter + 3`) for a 256-bit key and a 96-bit nonce, given as little-endian words.
void ChaCha20Blocks4(const std::array<std::uint32_t, 8>& key, std::uint32_t counter,
                     const std::array<std::uint32_t, 3>& nonce, std::uint8_t* out) noexcept;

}  // namespace Platform::Detail
