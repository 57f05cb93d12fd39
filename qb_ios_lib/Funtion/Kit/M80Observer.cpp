/*
 * Turns change notifications for one key path into calls of a stored block. Each factory pairs a
 * block alternative with its type number and observing options, and the constructor registers with
 * the object. A change then enters observeValueForKeyPath, which picks the call by type_ and
 * checks that the block really holds that alternative. Destruction ends the registration.
 */
#include "Funtion/Kit/M80Observer.h"

std::shared_ptr<M80Observer> M80Observer::observer(const std::shared_ptr<platform::KeyValueObservable>& object,
                                                   std::string keyPath, Block block) {
    return std::make_shared<M80Observer>(object, std::move(keyPath),
                                         AnyBlock(std::in_place_type<Block>, std::move(block)), 0u, 0);
}

std::shared_ptr<M80Observer> M80Observer::observer(const std::shared_ptr<platform::KeyValueObservable>& object,
                                                   std::string keyPath, OldAndNewBlock oldAndNewBlock) {
    // The block takes both values, so both options are requested; type 1 selects the matching call
    // on delivery.
    return std::make_shared<M80Observer>(
        object, std::move(keyPath), AnyBlock(std::in_place_type<OldAndNewBlock>, std::move(oldAndNewBlock)),
        platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld, 1);
}

std::shared_ptr<M80Observer> M80Observer::observer(const std::shared_ptr<platform::KeyValueObservable>& object,
                                                   std::string keyPath, unsigned options, ChangeBlock changeBlock) {
    return std::make_shared<M80Observer>(object, std::move(keyPath),
                                         AnyBlock(std::in_place_type<ChangeBlock>, std::move(changeBlock)), options, 2);
}

M80Observer::M80Observer(const std::shared_ptr<platform::KeyValueObservable>& object, std::string keyPath,
                         AnyBlock block, unsigned options, uint64_t type)
    : observeObject_(object), keyPath_(std::move(keyPath)), block_(std::move(block)), type_(type) {
    // A null object leaves an observer registered nowhere. The member is passed because the
    // parameter keyPath has already been moved from.
    if (object)
        object->addObserver(*this, keyPath_, options, nullptr);
}

M80Observer::~M80Observer() {
    // Emptied before unregistering, so a change delivered during the removal matches no
    // alternative and calls nothing.
    block_ = std::monostate{};
    if (auto object = observeObject_.lock())
        object->removeObserver(*this, keyPath_);
    observeObject_.reset();
}

void M80Observer::observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                         const platform::KeyValueChange& change, void*) {
    // Each observer watches one pair, so key path, object and context are not tested. The block is copied
    // first: it may end this observer.
    AnyBlock block = block_;
    switch (type_) {
    case 2:
        // get_if gives null when type_ and the held alternative disagree, and *b is false for an
        // empty function, so neither case makes a call.
        if (auto* b = std::get_if<ChangeBlock>(&block); b && *b)
            (*b)(change);
        break;
    case 1:
        if (auto* b = std::get_if<OldAndNewBlock>(&block); b && *b)
            (*b)(change.oldValue, change.newValue);
        break;
    case 0:
        if (auto* b = std::get_if<Block>(&block); b && *b)
            (*b)();
        break;
    default:
        break;
    }
}
