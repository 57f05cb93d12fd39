#pragma once

#include "Push/PushService/Vaxo.pb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What one call of extractMessageFromReadBuffer did to the buffer.
enum class QBPushFrameStatus {
    // A whole frame was cut off the front (its packet may still have failed to parse).
    Cut,
    // The frame is not complete yet; the buffer is unchanged.
    Incomplete,
    // The length prefix is malformed or larger than kMaxPacketLength: the stream cannot be read on. The buffer
    // is unchanged; the caller ends the connection.
    Corrupt,
};

// Frames of the push connection: varint of the packet's length N, N bytes of serialized Vaxo, one 0x00 byte.
// Byte buffers are std::string.
class QBPushMessageBuildHelper {
public:
    // Larger packets are taken for a corrupt stream rather than waited for; pushes carry small signals.
    static constexpr uint64_t kMaxPacketLength = 8 * 1024 * 1024;

    static std::string buildDataForProtoBufObject(const Vaxo& packet);

    static std::string messageDataForSynWithInstallId(const std::string& installId, const std::string& appId);
    static std::string messageDataForHeartbeat();
    static std::string messageDataForAckWithMessageId(uint64_t messageId, int32_t dataType);
    static std::string messageDataForBussinessWithMessageId(uint64_t messageId, const std::string& bussinessData);

    // more: bytes are left after the frame that was cut. packet: null when nothing was cut or the packet did not
    // parse.
    using CompletedBlock = std::function<void(bool more, std::shared_ptr<Vaxo> packet)>;

    // Cuts at most one frame off the front of readBuffer and calls compeletedBlock exactly once, synchronously.
    static QBPushFrameStatus extractMessageFromReadBuffer(std::string& readBuffer,
                                                          const CompletedBlock& compeletedBlock);

    // packet: null when the frame's packet did not parse.
    using PacketBlock = std::function<void(std::shared_ptr<Vaxo> packet)>;

    // Cuts every whole frame off the front of readBuffer, handing their packets to packetBlock in order, and
    // moves the bytes left to the front once: a read of n frames costs O(n), not O(n^2). Answers Incomplete
    // once the rest is a partial frame (or nothing), Corrupt when a malformed length stops it (the frames
    // before it are cut, the corrupt rest is left in the buffer).
    static QBPushFrameStatus extractMessagesFromReadBuffer(std::string& readBuffer, const PacketBlock& packetBlock);

    // A packet from its serialized bytes; null for a malformed encoding or a missing (or unknown) type.
    static std::shared_ptr<Vaxo> parseVaxo(std::string_view bytes);
};
