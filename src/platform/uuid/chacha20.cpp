/*
 * Computes four key stream blocks side by side: each vector holds the same state word of all four
 * blocks, one block per lane. The state is mixed in a working copy, added to the input, and
 * written out block after block.
 */
#include "platform/uuid/chacha20.hpp"

namespace Platform::Detail {
namespace {

// One lane per block, so that the compiler keeps the four blocks in vector registers.
typedef std::uint32_t Lanes __attribute__((vector_size(16)));

template <int kBits>
inline Lanes RotateLeft(Lanes value) noexcept {
  // kBits must lie between 1 and 31, since a shift by the full 32 bits is undefined.
  return (value << kBits) | (value >> (32 - kBits));
}

inline void QuarterRound(Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept {
  a += b;
  d = RotateLeft<16>(d ^ a);
  c += d;
  b = RotateLeft<12>(b ^ c);
  a += b;
  d = RotateLeft<8>(d ^ a);
  c += d;
  b = RotateLeft<7>(b ^ c);
}

Lanes Splat(std::uint32_t word) noexcept {
  return Lanes{word, word, word, word};
}

}  // namespace

void ChaCha20Blocks4(const std::array<std::uint32_t, 8>& key, std::uint32_t counter,
                     const std::array<std::uint32_t, 3>& nonce, std::uint8_t* out) noexcept {
  // Four constants, eight key words, the counter and three nonce words. Only the counter differs
  // between lanes, and it wraps modulo 2^32.
  const Lanes input[16] = {Splat(0x61707865),
                           Splat(0x3320646e),
                           Splat(0x79622d32),
                           Splat(0x6b206574),
                           Splat(key[0]),
                           Splat(key[1]),
                           Splat(key[2]),
                           Splat(key[3]),
                           Splat(key[4]),
                           Splat(key[5]),
                           Splat(key[6]),
                           Splat(key[7]),
                           Lanes{counter, counter + 1, counter + 2, counter + 3},
                           Splat(nonce[0]),
                           Splat(nonce[1]),
                           Splat(nonce[2])};
  Lanes x[16];
  for (int i = 0; i < 16; ++i) x[i] = input[i];
  // Each pass is two rounds, first down the columns and then along the diagonals, which makes
  // twenty rounds.
  for (int round = 0; round < 10; ++round) {
    QuarterRound(x[0], x[4], x[8], x[12]);
    QuarterRound(x[1], x[5], x[9], x[13]);
    QuarterRound(x[2], x[6], x[10], x[14]);
    QuarterRound(x[3], x[7], x[11], x[15]);
    QuarterRound(x[0], x[5], x[10], x[15]);
    QuarterRound(x[1], x[6], x[11], x[12]);
    QuarterRound(x[2], x[7], x[8], x[13]);
    QuarterRound(x[3], x[4], x[9], x[14]);
  }
  // Adding the input keeps the rounds from being run backwards to the key. Lanes are spread to
  // their blocks here: word 3 of block 2 starts at byte 64 * 2 + 4 * 3 = 140. The shifts give
  // little-endian bytes on any host.
  for (int i = 0; i < 16; ++i) {
    const Lanes words = x[i] + input[i];
    for (int block = 0; block < 4; ++block) {
      std::uint8_t* target = out + 64 * block + 4 * i;
      target[0] = static_cast<std::uint8_t>(words[block]);
      target[1] = static_cast<std::uint8_t>(words[block] >> 8);
      target[2] = static_cast<std::uint8_t>(words[block] >> 16);
      target[3] = static_cast<std::uint8_t>(words[block] >> 24);
    }
  }
}

}  // namespace Platform::Detail
