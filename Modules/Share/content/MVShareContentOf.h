#pragma once

#include "Chat/MVChatShareContent.h"
#include "Share/MVShareContent.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Makes any object with the four share operations (shareUrlWithBaseUrl, shareTitle, shareDescription,
// shareThumbnailUrl, each answering a text or an optional text) a share content; the optional operations it has
// (shareContentType, shareImage, shareAudioUrl, shareVideoUrl) are answered, the others are not. An object that
// also builds a chat card (chatMessageType, chatContent) can be sent into a conversation too: the content is then
// an MVChatShareContent as well. The object is held, and read when the share flow asks.
template <class T>
concept MVShareChatCardSource = requires(const T& object) {
    object.chatMessageType();
    object.chatContent();
};

namespace mv_share_adapter {

template <class V> std::string textOf(const V& value) {
    if constexpr (requires { value.value_or(std::string()); })
        return value.value_or(std::string());
    else
        return std::string(value);
}

template <class V> std::optional<std::string> optionalTextOf(const V& value) {
    if constexpr (requires { value.value_or(std::string()); })
        return value ? std::optional<std::string>(*value) : std::nullopt;
    else
        return std::optional<std::string>(std::string(value));
}

template <class T> class Holder : public MVShareContent {
protected:
    explicit Holder(std::shared_ptr<const T> object) : object_(std::move(object)) {}
    std::shared_ptr<const T> object_;
};

template <class T, bool card> class Base : public Holder<T> {
protected:
    using Holder<T>::Holder;
};

template <class T> class Base<T, true> : public Holder<T>, public MVChatShareContent {
public:
    int64_t chatMessageType() const override { return static_cast<int64_t>(this->object_->chatMessageType()); }
    nlohmann::json chatContent() const override {
        if constexpr (requires(const T& object) { object.chatContent().value_or(nlohmann::json()); })
            return this->object_->chatContent().value_or(nlohmann::json::object());
        else
            return this->object_->chatContent();
    }

protected:
    using Holder<T>::Holder;
};

} // namespace mv_share_adapter

template <class T> class MVShareContentOf final : public mv_share_adapter::Base<T, MVShareChatCardSource<T>> {
public:
    explicit MVShareContentOf(std::shared_ptr<const T> object)
        : mv_share_adapter::Base<T, MVShareChatCardSource<T>>(std::move(object)) {}

    const T& object() const { return *this->object_; }

    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override {
        return mv_share_adapter::textOf(this->object_->shareUrlWithBaseUrl(baseUrl));
    }
    std::string shareTitle() const override { return mv_share_adapter::textOf(this->object_->shareTitle()); }
    std::string shareDescription() const override {
        return mv_share_adapter::textOf(this->object_->shareDescription());
    }
    std::optional<std::string> shareThumbnailUrl() const override {
        return mv_share_adapter::optionalTextOf(this->object_->shareThumbnailUrl());
    }
    std::optional<int64_t> shareContentType() const override {
        if constexpr (requires(const T& object) { object.shareContentType(); })
            return static_cast<int64_t>(this->object_->shareContentType());
        else
            return std::nullopt;
    }
    ui::ImageRef shareImage() const override {
        if constexpr (requires(const T& object) { object.shareImage(); })
            return this->object_->shareImage();
        else
            return nullptr;
    }
    std::optional<std::string> shareAudioUrl() const override {
        if constexpr (requires(const T& object) { object.shareAudioUrl(); })
            return mv_share_adapter::optionalTextOf(this->object_->shareAudioUrl());
        else
            return std::nullopt;
    }
    std::optional<std::string> shareVideoUrl() const override {
        if constexpr (requires(const T& object) { object.shareVideoUrl(); })
            return mv_share_adapter::optionalTextOf(this->object_->shareVideoUrl());
        else
            return std::nullopt;
    }
};

// The share content of a model; null for a null model.
template <class T> std::shared_ptr<const MVShareContent> MVShareContentWith(std::shared_ptr<T> object) {
    if (!object)
        return nullptr;
    return std::make_shared<MVShareContentOf<T>>(std::shared_ptr<const T>(std::move(object)));
}
