/*
 * Checks the byte format of the push connection: a varint length, the serialized packet, then one
 * trailing byte. The varint tests come first because the framing rests on them; then come exact
 * outgoing frames, parsing, and cutting frames out of a read buffer. Cutting removes a whole frame
 * from the front and hands over its packet, or null if the packet cannot be read. A partial frame
 * or a corrupt length leaves the buffer as it was, and the status tells the two apart. The cut
 * helpers repeat the socket's reading loop on a plain string.
 */
#include "Push/PushService/QBPushMessageBuildHelper.h"
#include "Push/PushService/QBVarint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error, and builds by
// push_back so that zero bytes are kept.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

std::string hex(const std::string& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would give a negative index into the digits. 0xE8 splits
    // into 14 and 8 and prints as "E8".
    for (unsigned char c : data) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// What one cut reported. calls is kept so that tests can require exactly one callback per cut,
// including when nothing was cut.
struct Cut {
    QBPushFrameStatus status;
    bool more;
    std::shared_ptr<Vaxo> packet;
    int calls = 0;
};

Cut cutOne(std::string& buffer) {
    // Value-initialized, so more is false and packet null even if the callback were not run; the
    // loop in cutAll would then end.
    Cut cut{};
    cut.status =
        QBPushMessageBuildHelper::extractMessageFromReadBuffer(buffer, [&](bool more, std::shared_ptr<Vaxo> p) {
            ++cut.calls;
            cut.more = more;
            cut.packet = std::move(p);
        });
    return cut;
}

// Cuts like the socket does: while the more flag is set. Returns the packets' types.
std::vector<int> cutAll(std::string& buffer) {
    std::vector<int> types;
    for (;;) {
        Cut cut = cutOne(buffer);
        // A null packet is a frame that could not be read. It is left out of the result, but the
        // loop goes on, since more alone decides when to stop.
        if (cut.packet)
            types.push_back(cut.packet->type());
        // more says that bytes are left, not that they form a whole frame. With a partial frame at
        // the end, one further call is made; it reports false and ends the loop.
        if (!cut.more)
            return types;
    }
}

// Cuts every whole frame in one call, as the socket does.
std::vector<int> cutBatch(std::string& buffer) {
    std::vector<int> types;
    QBPushMessageBuildHelper::extractMessagesFromReadBuffer(buffer, [&](std::shared_ptr<Vaxo> p) {
        // Skips unreadable packets just as cutAll does, so the two ways of cutting can be held to
        // the same expected list.
        if (p)
            types.push_back(p->type());
    });
    return types;
}

Vaxo packetOfType(VaxoType type) {
    Vaxo p;
    p.set_type(type);
    return p;
}

// The smallest useful frame, four bytes for a small type: the heartbeat is 02 08 05 00, that is
// length 2, the type field, and the trailing byte.
std::string frameOf(VaxoType type) {
    return QBPushMessageBuildHelper::buildDataForProtoBufObject(packetOfType(type));
}

} // namespace

// ---- varints

TEST(QBVarintTest, EncodesLengthsAndBytesOfEdgeValues) {
    struct Case {
        uint64_t value;
        std::string encoded;
    };
    // Seven bits go into each byte, lowest first, with the top bit set while more follow. 300 has
    // low bits 0x2C, sent as 0xAC, and 2 left over. The pairs sit on either side of a change in
    // length: 127 and 128, 16383 and 16384, and 2^63, the first value to need ten bytes.
    const std::vector<Case> cases = {
        {0, bytes({0x00})},
        {1, bytes({0x01})},
        {127, bytes({0x7F})},
        {128, bytes({0x80, 0x01})},
        {300, bytes({0xAC, 0x02})},
        {16383, bytes({0xFF, 0x7F})},
        {16384, bytes({0x80, 0x80, 0x01})},
        {uint64_t{1} << 32, bytes({0x80, 0x80, 0x80, 0x80, 0x10})},
        {(uint64_t{1} << 63) - 1, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {uint64_t{1} << 63, bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
        {UINT64_MAX, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(QBVarintLength(c.value), c.encoded.size());

        // Four bytes of slack beyond the longest varint; the returned count says how many are
        // valid.
        uint8_t out[kQBVarintMaxLength + 4] = {};
        uint8_t written = QBVarintEncode(c.value, out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), c.encoded);

        // Decoding ignores what follows the varint.
        std::string withTail = c.encoded + bytes({0x05, 0xFF});
        auto decoded =
            QBVarintDecode(reinterpret_cast<const uint8_t*>(withTail.data()), static_cast<uint32_t>(withTail.size()));
        EXPECT_TRUE(decoded.complete);
        EXPECT_FALSE(decoded.malformed);
        EXPECT_EQ(decoded.value, c.value);
        EXPECT_EQ(decoded.length, c.encoded.size());
    }
}

// Incomplete means more bytes could still finish the number; malformed means none could. The
// reader waits in the first case and has to give up in the second.
TEST(QBVarintTest, ReportsIncompleteAndMalformedInput) {
    struct Case {
        const char* name;
        std::string input;
        uint32_t length; // bytes the decoder may look at
        bool malformed;
    };
    const std::string continuation(12, '\x80');
    // Nine bytes carry 63 bits, so a tenth can add only one more and must be 0 or 1. Hence nine
    // continuation bytes are merely incomplete, while a tenth of 0x02, or one with the
    // continuation bit set, is malformed.
    const std::vector<Case> cases = {
        {"nothing to read", "", 0, false},
        {"length 0 over real bytes", bytes({0x01}), 0, false},
        {"continuation bit on the last byte", bytes({0x80}), 1, false},
        {"cut by the length", bytes({0xAC, 0x02}), 1, false},
        {"nine continuation bytes", continuation.substr(0, 9), 9, false},
        {"eleven bytes", continuation.substr(0, 10) + bytes({0x01}), 11, true},
        {"tenth byte beyond 64 bits", continuation.substr(0, 9) + bytes({0x02}), 10, true},
        {"tenth byte with continuation", continuation.substr(0, 10), 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = QBVarintDecode(reinterpret_cast<const uint8_t*>(c.input.data()), c.length);
        EXPECT_FALSE(decoded.complete);
        EXPECT_EQ(decoded.malformed, c.malformed);
        // Length 0 in both cases, so a caller that advances by it stays where it is.
        EXPECT_EQ(decoded.length, 0u);
    }
}

// ---- the frames the client sends

TEST(QBPushMessageBuildHelperTest, BuildsExactFrames) {
    EXPECT_EQ(hex(QBPushMessageBuildHelper::messageDataForHeartbeat()), "02 08 05 00");
    // 0E is 14: two bytes of type, nine for the message id (tag 21 and eight bytes, lowest first),
    // and three for the last field.
    EXPECT_EQ(hex(QBPushMessageBuildHelper::messageDataForAckWithMessageId(1, 2)),
              "0E 08 06 21 01 00 00 00 00 00 00 00 E8 5D 02 00");
    // appid (D2 3E) goes before installid (DA 3E) although the builder sets installid first.
    EXPECT_EQ(hex(QBPushMessageBuildHelper::messageDataForSynWithInstallId("ab", "c")),
              "0B 08 01 D2 3E 01 63 DA 3E 02 61 62 00");
    // The id with eight different bytes makes the byte order visible: 08 comes first. The field E0
    // 5D is written although its value is 0, because it was set explicitly.
    EXPECT_EQ(hex(QBPushMessageBuildHelper::messageDataForBussinessWithMessageId(0x0102030405060708ULL, "{}")),
              "16 08 07 19 08 07 06 05 04 03 02 01 E0 5D 00 E8 5D 02 F2 5D 02 7B 7D 00");
}

TEST(QBPushMessageBuildHelperTest, FrameOfALongPacketHasATwoByteLength) {
    // 200 characters need a two-byte length inside the packet as well as in front of it.
    std::string installId(200, 'x');
    std::string frame = QBPushMessageBuildHelper::messageDataForSynWithInstallId(installId, "app");
    // type 2 + appid 2+1+3 + installid 2+2+200 = 212 = D4 01
    EXPECT_EQ(hex(frame.substr(0, 2)), "D4 01");
    // Two bytes of prefix, the packet and the trailing byte: 215 in total. The prefix counts the
    // packet alone, neither itself nor the trailing byte.
    EXPECT_EQ(frame.size(), 2u + 212u + 1u);
    EXPECT_EQ(frame.back(), '\0');
}

// ---- parsing

TEST(QBPushMessageBuildHelperTest, UnknownTypeLandsInTheUnknownFieldsAndIsDropped) {
    // type 8 and type 102 are outside the enum.
    for (int code : {8, 102}) {
        // Both codes are below 128, so each fits in a single byte after the tag 08.
        std::string body = bytes({0x08, code});
        Vaxo partial;
        // A partial parse does not insist on required fields, which makes it possible to see where
        // the unknown number went.
        ASSERT_TRUE(partial.ParsePartialFromString(body));
        EXPECT_FALSE(partial.has_type());
        EXPECT_EQ(partial.GetReflection()->GetUnknownFields(partial).field_count(), 1);
        EXPECT_EQ(partial.GetReflection()->GetUnknownFields(partial).field(0).number(), 1);
        EXPECT_EQ(partial.GetReflection()->GetUnknownFields(partial).field(0).varint(), static_cast<uint64_t>(code));
        // With the number among the unknown fields, the packet has no type and so lacks a required
        // field; parseVaxo returns null for it.
        EXPECT_EQ(QBPushMessageBuildHelper::parseVaxo(body), nullptr);
    }
    for (int code : {1, 3, 7, 100, 101}) {
        auto packet = QBPushMessageBuildHelper::parseVaxo(bytes({0x08, code}));
        ASSERT_NE(packet, nullptr) << code;
        EXPECT_EQ(packet->type(), code);
    }
}

TEST(QBPushMessageBuildHelperTest, UnknownFieldsSurviveARoundTrip) {
    // A SYN-ACK with an extra varint field 99 (tag 98 06) that the client does not know.
    std::string body = bytes({0x08, 0x02, 0x12, 0x02, 'i', 'd', 0x98, 0x06, 0x2A});
    auto packet = QBPushMessageBuildHelper::parseVaxo(body);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->clientid(), "id");
    // Byte-for-byte equality works because the unknown field already stands last in the input, and
    // that is where it is written back.
    EXPECT_EQ(packet->SerializeAsString(), body);
}

TEST(QBPushMessageBuildHelperTest, DefaultsOfANewPacket) {
    Vaxo p;
    EXPECT_FALSE(p.has_type());
    // An unset type reads as Syn, so has_type() has to be asked before the value means anything.
    EXPECT_EQ(p.type(), VaxoTypeSyn);
    EXPECT_FALSE(p.has_msgid());
    EXPECT_EQ(p.msgid(), 0u);
    EXPECT_EQ(p.clientid(), "");
    // A packet with only a type parses, so the type is the field that is missing here.
    EXPECT_FALSE(p.IsInitialized());
}

// ---- cutting frames

TEST(QBPushMessageBuildHelperTest, CutsTwoWholeFramesAndKeepsAHalfThird) {
    std::string third = frameOf(VaxoTypeReconnect);
    // Two bytes of the third frame: its length and the tag of the type, with the value and the
    // trailing byte still to come.
    std::string buffer = frameOf(VaxoTypeSynAck) + frameOf(VaxoTypeHeartbeat) + third.substr(0, 2);

    Cut first = cutOne(buffer);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.status, QBPushFrameStatus::Cut);
    EXPECT_TRUE(first.more);
    ASSERT_NE(first.packet, nullptr);
    EXPECT_EQ(first.packet->type(), VaxoTypeSynAck);

    Cut second = cutOne(buffer);
    // True although only half a frame is left: the flag reports remaining bytes, and the next call
    // finds out that they are not enough.
    EXPECT_TRUE(second.more);
    ASSERT_NE(second.packet, nullptr);
    EXPECT_EQ(second.packet->type(), VaxoTypeHeartbeat);

    Cut rest = cutOne(buffer);
    EXPECT_EQ(rest.calls, 1);
    EXPECT_EQ(rest.status, QBPushFrameStatus::Incomplete);
    EXPECT_FALSE(rest.more);
    EXPECT_EQ(rest.packet, nullptr);
    // The half frame must stay untouched, since the bytes appended next continue it.
    EXPECT_EQ(buffer, third.substr(0, 2));

    buffer += third.substr(2);
    EXPECT_EQ(cutAll(buffer), std::vector<int>{VaxoTypeReconnect});
    EXPECT_TRUE(buffer.empty());
}

TEST(QBPushMessageBuildHelperTest, ExactlyOneFrameLeavesTheBufferEmpty) {
    // The counterpart to the half-frame case: with nothing left over, more is already false on the
    // call that cuts.
    std::string buffer = frameOf(VaxoTypeReroute);
    Cut cut = cutOne(buffer);
    EXPECT_FALSE(cut.more);
    ASSERT_NE(cut.packet, nullptr);
    EXPECT_EQ(cut.packet->type(), VaxoTypeReroute);
    EXPECT_TRUE(buffer.empty());
}

// Most bytes complete nothing, so the cutter must answer Incomplete many times without losing its
// place, also between the two bytes of the length prefix.
TEST(QBPushMessageBuildHelperTest, AStreamFedByteByByteYieldsEveryPacketInOrder) {
    Vaxo business = packetOfType(VaxoTypeBusiness);
    business.set_msgid(77);
    business.set_bussdata(std::string(300, 'z')); // a two-byte length prefix
    std::string stream = frameOf(VaxoTypeSynAck) + QBPushMessageBuildHelper::buildDataForProtoBufObject(business) +
                         frameOf(VaxoTypeHeartbeat);

    std::string buffer;
    std::vector<int> types;
    for (char c : stream) {
        buffer.push_back(c);
        for (int t : cutAll(buffer))
            types.push_back(t);
    }
    EXPECT_EQ(types, (std::vector<int>{VaxoTypeSynAck, VaxoTypeBusiness, VaxoTypeHeartbeat}));
    EXPECT_TRUE(buffer.empty());
}

TEST(QBPushMessageBuildHelperTest, EverySplitOfAThreeFrameStreamYieldsThePacketsInOrder) {
    Vaxo business = packetOfType(VaxoTypeBusiness);
    business.set_msgid(78);
    business.set_bussdata(std::string(200, 'q')); // a two-byte length prefix
    const std::string stream = frameOf(VaxoTypeSynAck) +
                               QBPushMessageBuildHelper::buildDataForProtoBufObject(business) +
                               frameOf(VaxoTypeHeartbeat);
    const std::vector<int> expected{VaxoTypeSynAck, VaxoTypeBusiness, VaxoTypeHeartbeat};

    // Two cut points anywhere: three reads of whatever sizes the network hands over, cut one frame per call
    // or all at once.
    for (bool batch : {false, true}) {
        // i and j mark off three reads, [0, i), [i, j) and [j, end); any of them may be empty. The
        // stream is 4 + 218 + 4 = 226 bytes long, which makes 25878 splits for each way of
        // cutting.
        for (size_t i = 0; i <= stream.size(); ++i) {
            for (size_t j = i; j <= stream.size(); ++j) {
                std::string buffer;
                std::vector<int> types;
                for (auto [from, to] : {std::pair{size_t(0), i}, std::pair{i, j}, std::pair{j, stream.size()}}) {
                    // Appends to what the previous read left over, so a frame cut in two is joined
                    // again before the next attempt.
                    buffer.append(stream, from, to - from);
                    for (int t : batch ? cutBatch(buffer) : cutAll(buffer))
                        types.push_back(t);
                }
                // Fatal, so that the first bad split is reported and not thousands of them.
                ASSERT_EQ(types, expected) << "batch " << batch << ", split at " << i << " and " << j;
                ASSERT_TRUE(buffer.empty()) << "batch " << batch << ", split at " << i << " and " << j;
            }
        }
    }
}

TEST(QBPushMessageBuildHelperTest, ABatchCutStopsAtAPartialFrameOrACorruptLength) {
    const std::string half = frameOf(VaxoTypeReconnect).substr(0, 2);
    // Eleven bytes with the continuation bit set can never become a length, however many bytes
    // follow.
    const std::string corrupt(11, '\xFF');
    struct Case {
        const char* name;
        std::string buffer;
        QBPushFrameStatus status;
        std::vector<int> types; // 0: a frame whose packet did not parse
        std::string left;
    };
    // A batch ends with Incomplete even when it has emptied the buffer: the status says why
    // cutting stopped, not whether anything was cut. Frames ahead of a corrupt length are still
    // delivered, and the corrupt bytes stay in the buffer. An unreadable packet between two good
    // ones comes out as null, listed as 0, and does not end the batch.
    const std::vector<Case> cases = {
        {"empty", "", QBPushFrameStatus::Incomplete, {}, ""},
        {"whole frames",
         frameOf(VaxoTypeSynAck) + frameOf(VaxoTypeHeartbeat),
         QBPushFrameStatus::Incomplete,
         {VaxoTypeSynAck, VaxoTypeHeartbeat},
         ""},
        {"half a frame left", frameOf(VaxoTypeSynAck) + half, QBPushFrameStatus::Incomplete, {VaxoTypeSynAck}, half},
        {"bad packet in between",
         frameOf(VaxoTypeSynAck) + bytes({0x02, 0x08, 0x08, 0x00}) + frameOf(VaxoTypeReroute),
         QBPushFrameStatus::Incomplete,
         {VaxoTypeSynAck, 0, VaxoTypeReroute},
         ""},
        {"corrupt length after a frame",
         frameOf(VaxoTypeSynAck) + corrupt,
         QBPushFrameStatus::Corrupt,
         {VaxoTypeSynAck},
         corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.buffer;
        std::vector<int> types;
        auto status = QBPushMessageBuildHelper::extractMessagesFromReadBuffer(
            buffer, [&](std::shared_ptr<Vaxo> p) { types.push_back(p ? p->type() : 0); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(buffer, c.left);
    }
}

TEST(QBPushMessageBuildHelperTest, UnreadablePacketsAreDroppedAndReadingGoesOn) {
    struct Case {
        const char* name;
        std::string frame;
    };
    // The length prefix is correct in each of these, so the end of the frame is known even though
    // its packet is not readable. In the last one the string claims 0x7F bytes where one is left.
    const std::vector<Case> cases = {
        {"type outside the enum", bytes({0x02, 0x08, 0x08, 0x00})},
        {"empty packet", bytes({0x00, 0x00})},
        {"no type", bytes({0x02, 0x12, 0x00, 0x00})},
        {"garbage", bytes({0x03, 0xFF, 0xFF, 0xFF, 0x00})},
        {"string longer than the packet", bytes({0x03, 0x12, 0x7F, 0x61, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.frame + frameOf(VaxoTypeHeartbeat);
        Cut dropped = cutOne(buffer);
        // Cut with a null packet: the frame is gone from the buffer, but there is nothing to
        // deliver. This differs from Corrupt, where the next frame's start is unknown.
        EXPECT_EQ(dropped.status, QBPushFrameStatus::Cut);
        EXPECT_TRUE(dropped.more);
        EXPECT_EQ(dropped.packet, nullptr);
        EXPECT_EQ(cutAll(buffer), std::vector<int>{VaxoTypeHeartbeat});
    }
}

TEST(QBPushMessageBuildHelperTest, TheTrailingByteIsNotLookedAt) {
    std::string first = frameOf(VaxoTypeSynAck);
    // Replaces the zero at the end of the first frame. The byte is counted when moving on, but its
    // value has no effect.
    first.back() = '\x7E';
    std::string buffer = first + frameOf(VaxoTypeHeartbeat);
    EXPECT_EQ(cutAll(buffer), (std::vector<int>{VaxoTypeSynAck, VaxoTypeHeartbeat}));
}

TEST(QBPushMessageBuildHelperTest, CorruptLengthsAreReportedWithoutTouchingTheBuffer) {
    const uint64_t tooLong = QBPushMessageBuildHelper::kMaxPacketLength + 1;
    uint8_t prefix[kQBVarintMaxLength];
    // The prefix is encoded while the arguments are evaluated, before the string copies it, so the
    // same array can be used again for the next one.
    std::string oversized(reinterpret_cast<char*>(prefix), QBVarintEncode(tooLong, prefix));
    std::string huge(reinterpret_cast<char*>(prefix), QBVarintEncode(UINT64_MAX, prefix));
    // With the largest 64-bit length, 10 bytes of prefix plus the length plus 1 wraps round to 10.
    // The buffer holds 13 bytes, so a sum made without a limit check would look like a whole
    // frame.
    const std::vector<std::string> cases = {
        oversized + "abc",
        huge + "abc", // would wrap the frame length round to a few bytes
        std::string(11, '\xFF'),
    };
    for (const auto& input : cases) {
        SCOPED_TRACE(hex(input));
        std::string buffer = input;
        Cut cut = cutOne(buffer);
        EXPECT_EQ(cut.calls, 1);
        EXPECT_EQ(cut.status, QBPushFrameStatus::Corrupt);
        EXPECT_FALSE(cut.more);
        EXPECT_EQ(cut.packet, nullptr);
        EXPECT_EQ(buffer, input);
    }

    // The largest accepted length just waits for its bytes.
    std::string buffer(reinterpret_cast<char*>(prefix),
                       QBVarintEncode(QBPushMessageBuildHelper::kMaxPacketLength, prefix));
    // The limit itself is still allowed; corrupt begins one above it, as the oversized case shows.
    EXPECT_EQ(cutOne(buffer).status, QBPushFrameStatus::Incomplete);
}
