/*
 * Adapts a check-in model to both share interfaces, so that one object serves the outside share
 * and the chat card. Each answer is read from the held model when asked for. Without a check-in
 * the address is the plain base address, the texts are empty, there is no thumbnail and the chat
 * content is an empty object.
 */
#pragma once

#include "Chat/MVChatShareContent.h"
#include "Chat/MVCheckInShareModel.h"
#include "Share/MVShareContent.h"

#include <memory>
#include <string>
#include <utility>

// A finished check-in as a share content: its page outside, its card inside a chat. The check-in sheet's
// header reads the check-in itself through checkInShare().
class MVCheckInShareContent final : public MVShareContent, public MVChatShareContent {
public:
    explicit MVCheckInShareContent(std::shared_ptr<const MVCheckInShareModel> checkIn) : checkIn_(std::move(checkIn)) {}

    const std::shared_ptr<const MVCheckInShareModel>& checkInShare() const { return checkIn_; }

    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override {
        return checkIn_ ? checkIn_->shareUrlWithBaseUrl(baseUrl) : baseUrl;
    }
    std::string shareTitle() const override { return checkIn_ ? checkIn_->shareTitle.value_or("") : ""; }
    std::string shareDescription() const override { return checkIn_ ? checkIn_->shareDescription.value_or("") : ""; }
    std::optional<std::string> shareThumbnailUrl() const override {
        return checkIn_ ? checkIn_->shareThumbnailUrl() : std::nullopt;
    }

    // Asked of the model's class and not of the object, so it needs no null check.
    int64_t chatMessageType() const override { return MVCheckInShareModel::chatMessageType(); }
    nlohmann::json chatContent() const override {
        return checkIn_ ? checkIn_->chatContent() : nlohmann::json::object();
    }

private:
    // May be null, so each reader through this pointer tests it first.
    std::shared_ptr<const MVCheckInShareModel> checkIn_;
};
