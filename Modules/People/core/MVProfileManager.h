#pragma once

#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

class MVLiveModel;

// Posted without object or user info whenever the own profile changed in a way other screens show.
inline constexpr char kMVProfileManagerUpdatedNotification[] = "MVProfileManagerUpdatedNotification";

// The signed-in user's own profile: one object for the process, of the student form in the student editions and
// of the teacher form in the teacher edition. Main run loop only.
//
// The file keeps one name for every account on the phone, so it records whose profile it holds: a file is
// merged only into the profile of that account, and a change of account (sign-out included) starts the object
// again from its defaults, first writing a pending save of the previous account's state.
class MVProfileManager : public QBModelOf<MVProfileManager, QBModel, "MVProfileManager"> {
public:
    static constexpr int64_t kStatusAvailable = 1;
    static constexpr int64_t kStatusBusy = 2;
    static constexpr int64_t kStatusOffline = 3;

    // Made on first call, from the file, with the edition's form.
    static std::shared_ptr<MVProfileManager> sharedManager();

    // The refresh from the service; answers its request (none here).
    virtual std::shared_ptr<QBRequestHandle> updateProfile() { return nullptr; }
    // Busy in a call or broadcasting. The call and the broadcast each keep a flag of their own, so the end of one
    // (a call refused during a broadcast) does not free a user the other still holds.
    virtual bool isBusy() const { return false; }
    // The call's flag.
    virtual void setIsBusy(bool /*busy*/) {}
    // The broadcast's flag.
    virtual void setIsBroadcasting(bool /*broadcasting*/) {}
    virtual std::shared_ptr<MVLiveModel> currentLive() const { return nullptr; }
    virtual void setCurrentLive(std::shared_ptr<MVLiveModel> /*live*/) {}
    // 1 available, 2 busy, 3 offline; 0 here.
    virtual int64_t status() const { return 0; }
    virtual int64_t photoCount() const { return 0; }

    // The account whose profile this object holds.
    int64_t ownerId() const { return ownerId_; }

    // Observes the account once made.
    void init() override;
    static void describeProperties(QBPropertyTable<MVProfileManager>& table);
    // The defaults belong to the account signed in now.
    void setDefaultValues() override;
    // A dictionary written for another account is left out whole.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

protected:
    // When the object holds another account's profile: the pending save of that profile is written, then the
    // defaults and the signed-in account's file replace it. Answers whether it did.
    bool reloadForCurrentAccount(bool evenForTheSameAccount = false);
    virtual void accountProfileDidReload() {}
    // The debounced save, remembered so that a change of account writes it first for the account it belongs to.
    void saveSoon();

private:
    int64_t ownerId_ = 0;
    bool savePending_ = false;
    platform::NotificationToken accountChangedToken_;
};
