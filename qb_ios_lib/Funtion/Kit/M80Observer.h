/*
 * Declares an observer whose callback is a variant plus a separate type number; the two must agree
 * for a change to reach the block. The static functions keep them in step, while the constructor
 * and the setters leave that to the caller. The returned pointer is the observer's first owner,
 * and observation ends when the last owner lets go.
 */
#pragma once

#include "platform/KeyValueObserving.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// Watches one key path of one object and calls a block on every change. It is registered from creation until
// it is destroyed; the observed object is held weakly.
class M80Observer : public platform::KeyValueObserver {
public:
    using Block = std::function<void()>;
    using OldAndNewBlock = std::function<void(const std::optional<nlohmann::json>& oldValue,
                                              const std::optional<nlohmann::json>& newValue)>;
    using ChangeBlock = std::function<void(const platform::KeyValueChange& change)>;
    using AnyBlock = std::variant<std::monostate, Block, OldAndNewBlock, ChangeBlock>;

    // Kinds of callback: 0 no arguments, 1 old and new value, 2 the whole change.
    static std::shared_ptr<M80Observer> observer(const std::shared_ptr<platform::KeyValueObservable>& object,
                                                 std::string keyPath, Block block);
    // A lambda taking two values selects this overload, and one without parameters selects the
    // Block overload.
    static std::shared_ptr<M80Observer> observer(const std::shared_ptr<platform::KeyValueObservable>& object,
                                                 std::string keyPath, OldAndNewBlock oldAndNewBlock);
    // options reaches addObserver unchanged, whereas the other overloads fix it at 0 or at new
    // plus old.
    static std::shared_ptr<M80Observer> observer(const std::shared_ptr<platform::KeyValueObservable>& object,
                                                 std::string keyPath, unsigned options, ChangeBlock changeBlock);

    M80Observer(const std::shared_ptr<platform::KeyValueObservable>& object, std::string keyPath, AnyBlock block,
                unsigned options, uint64_t type);
    ~M80Observer() override;

    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

    std::shared_ptr<platform::KeyValueObservable> observeObject() const { return observeObject_.lock(); }
    // Replaces the stored reference only; registration takes place in the constructor.
    void setObserveObject(const std::shared_ptr<platform::KeyValueObservable>& object) { observeObject_ = object; }
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    const AnyBlock& block() const { return block_; }
    // The new block must be of the kind type_ names. A delivery already under way finishes with
    // its own copy of the old one.
    void setBlock(AnyBlock block) { block_ = std::move(block); }
    uint64_t type() const { return type_; }
    void setType(uint64_t type) { type_ = type; }

private:
    std::weak_ptr<platform::KeyValueObservable> observeObject_;
    // Must still name the registered path at destruction, because removeObserver is called with
    // it.
    std::string keyPath_;
    AnyBlock block_;
    uint64_t type_;
};
