#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>

// Anything that can be sent into a conversation as a card: its message type and its content object.
class MVChatShareContent {
public:
    virtual ~MVChatShareContent() = default;
    virtual int64_t chatMessageType() const = 0;
    virtual nlohmann::json chatContent() const = 0;
};

// Adapts any object with chatMessageType() and chatContent() (the models that build cards, a chat message).
template <class T> class MVChatShareContentOf : public MVChatShareContent {
public:
    explicit MVChatShareContentOf(const T& object) : object_(object) {}
    int64_t chatMessageType() const override { return object_.chatMessageType(); }
    nlohmann::json chatContent() const override {
        if constexpr (requires { object_.chatContent().value_or(nlohmann::json()); })
            return object_.chatContent().value_or(nlohmann::json::object());
        else
            return object_.chatContent();
    }

private:
    const T& object_;
};

// A card given by its two values.
class MVChatShareContentValue : public MVChatShareContent {
public:
    MVChatShareContentValue(int64_t type, nlohmann::json content) : type_(type), content_(std::move(content)) {}
    int64_t chatMessageType() const override { return type_; }
    nlohmann::json chatContent() const override { return content_; }

private:
    int64_t type_;
    nlohmann::json content_;
};
