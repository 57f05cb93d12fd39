#pragma once

#include <memory>
#include <optional>
#include <string>

class MVImageModel;
class MVVoiceModel;

// The contents an outgoing voice or image message carries until its upload replaces them.
namespace mv_chat_contents {
// {duration, url}: the clip's local form.
std::optional<std::string> voiceContent(const MVVoiceModel& voice);
// The picture's server form with "isLocal".
std::optional<std::string> imageContent(const MVImageModel& image);
// The signed-in account's id.
int64_t myId();
} // namespace mv_chat_contents
