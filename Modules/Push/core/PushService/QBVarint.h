#pragma once

#include <cstdint>

// Unsigned base-128 varints as Protocol Buffers writes them: 7 bits a byte, least significant group first,
// the high bit set on every byte but the last. They prefix every push frame with its packet's length.

constexpr uint8_t kQBVarintMaxLength = 10;

// Bytes the varint of value takes: 1 to 10.
uint8_t QBVarintLength(uint64_t value);

// Writes the varint of value to output, which must have room for kQBVarintMaxLength bytes; returns the count.
uint8_t QBVarintEncode(uint64_t value, uint8_t* output);

struct QBVarintDecodeResult {
    uint64_t value = 0;
    // Bytes the varint used; 0 unless complete.
    uint32_t length = 0;
    bool complete = false;
    // More than ten bytes, or a tenth byte carrying bits beyond 64: no length prefix can be read here, and
    // waiting for more bytes would never help.
    bool malformed = false;
};

// Reads one varint from the front of bytes, looking at no more than length bytes.
QBVarintDecodeResult QBVarintDecode(const uint8_t* bytes, uint32_t length);
