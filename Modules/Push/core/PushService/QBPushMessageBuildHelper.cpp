/*
 * Turns Vaxo packets into frames and cuts frames off a read buffer again. The messageDataFor...
 * builders fill a packet and end in buildDataForProtoBufObject; both extract methods rely on
 * cutFrame, which inspects the front of the buffer without changing it and leaves the removal to
 * them. A partial frame stays in the buffer, so the caller appends the next bytes read and calls
 * again.
 */
#include "Push/PushService/QBPushMessageBuildHelper.h"

#include "Push/PushService/QBVarint.h"

#include <spdlog/spdlog.h>

#include <algorithm>

std::string QBPushMessageBuildHelper::buildDataForProtoBufObject(const Vaxo& packet) {
    // The partial form serializes without insisting on required fields, so a packet lacking one
    // still yields bytes.
    std::string body = packet.SerializePartialAsString();
    uint8_t prefix[kQBVarintMaxLength];
    uint8_t prefixLength = QBVarintEncode(body.size(), prefix);

    std::string frame;
    // The exact size is known here: a 300-byte body with a two-byte prefix takes 303 bytes.
    frame.reserve(prefixLength + body.size() + 1);
    frame.append(reinterpret_cast<const char*>(prefix), prefixLength);
    frame.append(body);
    frame.push_back('\0');
    return frame;
}

std::string QBPushMessageBuildHelper::messageDataForSynWithInstallId(const std::string& installId,
                                                                     const std::string& appId) {
    Vaxo packet;
    packet.set_type(VaxoTypeSyn);
    packet.set_installid(installId);
    packet.set_appid(appId);
    return buildDataForProtoBufObject(packet);
}

std::string QBPushMessageBuildHelper::messageDataForHeartbeat() {
    Vaxo packet;
    packet.set_type(VaxoTypeHeartbeat);
    return buildDataForProtoBufObject(packet);
}

// The id and data type are those of the message being acknowledged; it carries no business data.
std::string QBPushMessageBuildHelper::messageDataForAckWithMessageId(uint64_t messageId, int32_t dataType) {
    Vaxo packet;
    packet.set_type(VaxoTypeAck);
    packet.set_ackmsgid(messageId);
    packet.set_datatype(dataType);
    return buildDataForProtoBufObject(packet);
}

// The data is marked as an uncompressed notice, so bussinessData must be passed in plain form.
std::string QBPushMessageBuildHelper::messageDataForBussinessWithMessageId(uint64_t messageId,
                                                                           const std::string& bussinessData) {
    Vaxo packet;
    packet.set_type(VaxoTypeBusiness);
    packet.set_msgid(messageId);
    packet.set_ziptype(VaxoZipTypeNone);
    packet.set_datatype(VaxoDataTypeNotice);
    packet.set_bussdata(bussinessData);
    return buildDataForProtoBufObject(packet);
}

std::shared_ptr<Vaxo> QBPushMessageBuildHelper::parseVaxo(std::string_view bytes) {
    // The length is narrowed to int below. Packets from cutFrame are at most kMaxPacketLength,
    // which fits easily.
    auto packet = std::make_shared<Vaxo>();
    // Partial parse, then our own check: a missing type is an ordinary bad packet, not a library error log.
    if (!packet->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())) || !packet->has_type())
        return nullptr;
    return packet;
}

namespace {

struct FrameCut {
    QBPushFrameStatus status;
    // The whole frame's length when cut.
    uint64_t length = 0;
    std::shared_ptr<Vaxo> packet;
};

// Reads the frame at the front of bytes without consuming anything.
FrameCut cutFrame(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Only the first bytes can hold the prefix; a larger count changes nothing.
    auto scanned = static_cast<uint32_t>(std::min<size_t>(bytes.size(), kQBVarintMaxLength));
    QBVarintDecodeResult prefix = QBVarintDecode(data, scanned);
    // The size limit is applied as soon as the prefix is complete, before any waiting for the
    // body. Otherwise a corrupt length would keep the buffer growing for data that may never come.
    if (prefix.malformed || (prefix.complete && prefix.value > QBPushMessageBuildHelper::kMaxPacketLength)) {
        spdlog::error("push frame: corrupt length prefix ({} bytes buffered)", bytes.size());
        return {QBPushFrameStatus::Corrupt};
    }
    if (!prefix.complete)
        return {QBPushFrameStatus::Incomplete};

    const uint64_t packetLength = prefix.value;
    // The final 1 counts the closing zero byte. The limit checked above also keeps this sum from
    // overflowing.
    const uint64_t frameLength = packetLength + prefix.length + 1;
    if (bytes.size() < frameLength) {
        spdlog::warn("不足一个包 {}", frameLength);
        return {QBPushFrameStatus::Incomplete};
    }

    // A packet that does not parse still counts as Cut with its full length, so reading goes on at
    // the next frame.
    auto packet = QBPushMessageBuildHelper::parseVaxo(bytes.substr(prefix.length, packetLength));
    if (!packet)
        spdlog::warn("push frame: dropped a packet that does not parse ({} bytes)", packetLength);
    return {QBPushFrameStatus::Cut, frameLength, std::move(packet)};
}

} // namespace

QBPushFrameStatus QBPushMessageBuildHelper::extractMessageFromReadBuffer(std::string& readBuffer,
                                                                         const CompletedBlock& compeletedBlock) {
    FrameCut cut = cutFrame(readBuffer);
    bool more = false;
    if (cut.status == QBPushFrameStatus::Cut) {
        // Has to be worked out before the erase, which changes the size.
        more = readBuffer.size() > cut.length;
        if (more)
            readBuffer.erase(0, cut.length);
        else
            readBuffer.clear();
    }
    // Runs after the buffer was shortened, and also when nothing was cut, then with false and
    // null.
    if (compeletedBlock)
        compeletedBlock(more, std::move(cut.packet));
    return cut.status;
}

QBPushFrameStatus QBPushMessageBuildHelper::extractMessagesFromReadBuffer(std::string& readBuffer,
                                                                          const PacketBlock& packetBlock) {
    // This view points into readBuffer, so packetBlock must not change that buffer while the loop
    // runs.
    std::string_view rest(readBuffer);
    size_t consumed = 0;
    QBPushFrameStatus status = QBPushFrameStatus::Incomplete;
    while (!rest.empty()) {
        FrameCut cut = cutFrame(rest);
        status = cut.status;
        if (status != QBPushFrameStatus::Cut)
            break;
        consumed += cut.length;
        rest.remove_prefix(cut.length);
        if (packetBlock)
            packetBlock(std::move(cut.packet));
        // Resets the answer in case nothing is left. Frames of 10 and 5 bytes followed by 3 bytes
        // of a third give consumed = 15, one erase, and Incomplete.
        status = QBPushFrameStatus::Incomplete;
    }
    readBuffer.erase(0, consumed);
    return status;
}
