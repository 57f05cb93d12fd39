/*
 * Converts unsigned integers to base-128 varints and back without shared state; the length and
 * encode loops shift alike, so the counted length equals the bytes written.
 */
#include "Push/PushService/QBVarint.h"

uint8_t QBVarintLength(uint64_t value) {
    uint8_t length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
}

uint8_t QBVarintEncode(uint64_t value, uint8_t* output) {
    uint8_t count = 0;
    while (value >= 0x80) {
        // The cast keeps the low eight bits: 300 gives 0x1AC, stored as 0xAC, and the remaining 2
        // ends the varint.
        output[count++] = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    output[count++] = static_cast<uint8_t>(value);
    return count;
}

QBVarintDecodeResult QBVarintDecode(const uint8_t* bytes, uint32_t length) {
    QBVarintDecodeResult result;
    if (length == 0 || bytes == nullptr)
        return result;
    for (uint32_t position = 0; position < length; ++position) {
        uint8_t byte = bytes[position];
        if (position == kQBVarintMaxLength - 1 && byte > 0x01) {
            // The tenth byte holds only the 64th bit; anything more would overflow (or shift past 64 bits).
            result.malformed = true;
            return result;
        }
        result.value |= static_cast<uint64_t>(byte & 0x7F) << (7 * position);
        if ((byte & 0x80) == 0) {
            result.length = position + 1;
            result.complete = true;
            return result;
        }
    }
    // The input ended inside a varint: neither complete nor malformed tells the caller to wait for
    // more bytes.
    result.value = 0;
    return result;
}
