#pragma once

#include <array>
#include <cstdint>

namespace Platform::Detail {

/// The ChaCha20 block function: 64 bytes of key stream for a 256-bit key, a 32-bit block counter
/// and a 96-bit nonce, each given as little-endian words.
void ChaCha20Block(const std::array<std::uint32_t, 8>& key, std::uint32_t counter,
                   const std::array<std::uint32_t, 3>& nonce, std::uint8_t* out) noexcept;

}  // namespace Platform::Detail
