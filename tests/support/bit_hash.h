// A digest of doubles bit by bit (FNV-1a over their 64 bits), for tests that hold figures to the last bit as a
// run recorded them: any change of rounding, order of additions or draws changes it.
#pragma once

#include <bit>
#include <cstdint>

namespace kavr_test {

class BitHash {
public:
    void add(double value) { add_bits(std::bit_cast<std::uint64_t>(value)); }
    void add_bits(std::uint64_t bits)
    {
        for (int byte = 0; byte < 8; ++byte) {
            value_ ^= (bits >> (8 * byte)) & 0xffu;
            value_ *= 0x100000001b3u;
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325u;
};

}  // namespace kavr_test
