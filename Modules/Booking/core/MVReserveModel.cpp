/*
 * Turns a service reply into slots linked to their people, and derives from a slot's stamp the
 * texts and keys by which lists show, group and order it. Slots come in two ways:
 * reservesFromItems reads a reply and looks people up by id, while
 * mergeValuesFromPropertyJSONDictionary restores a stored slot with its people inside it. The
 * derived values are computed from stamp on each call, so a changed stamp needs no other update.
 */
#include "Booking/MVReserveModel.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBDateAdditions.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "platform/Localized.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>

namespace {

// Text beyond 63 characters would be cut off by snprintf; the date and time patterns used here
// stay far below that.
template <typename... Args> std::string reserveText(const char* pattern, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

std::shared_ptr<MVUserModel> storedPerson(const nlohmann::json& dictionary, const char* key) {
    return MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, key));
}

} // namespace

void MVReserveModel::describeProperties(QBPropertyTable<MVReserveModel>& table) {
    using Person = std::shared_ptr<MVUserModel>;
    // Builds the same options for either person. The member pointer is captured by value because
    // the lambda is used after this function has returned.
    auto person = [](Person MVReserveModel::*member) {
        return QBPropertyOptions<MVReserveModel, Person>{
            .storedForm = {.write = [member](const MVReserveModel& model) -> std::optional<nlohmann::json> {
                               const auto& user = model.*member;
                               if (!user)
                                   return std::nullopt;
                               return user->propertyJSONDictionary();
                           },
                           // Read by the override, which also covers a missing key.
                           .read = [](MVReserveModel&, const nlohmann::json&) {}}};
    };
    table.property("ownerId", &MVReserveModel::ownerId, {.server = {"uid"}})
        .property("occupyId", &MVReserveModel::occupyId, {.server = {"occupy"}})
        .property("stamp", &MVReserveModel::stamp, {.server = {"stamp"}})
        .property("isOpen", &MVReserveModel::isOpen, {.server = {"open"}})
        .property("owner", &MVReserveModel::owner, person(&MVReserveModel::owner))
        .property("occupy", &MVReserveModel::occupy, person(&MVReserveModel::occupy));
}

void MVReserveModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    // The base call comes first and fills the plain fields. The table's readers for the two people
    // do nothing, so these would stay as they were without the assignments below.
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    owner = storedPerson(dictionary, "owner");
    occupy = storedPerson(dictionary, "occupy");
}

// Hashes the address to agree with isEqual, which compares identity. Editing a slot's fields
// therefore never changes its hash while it sits in a hashed container.
size_t MVReserveModel::hash() const {
    return std::hash<const void*>()(this);
}

int64_t MVReserveModel::localMinute() const {
    const auto date = QBDateAdditions::componentsOfDay(static_cast<double>(stamp));
    return date.hour * 60 + date.minute;
}

int64_t MVReserveModel::localWeek() const {
    // The look-up counts Sunday as 1, so a Tuesday comes back as 3 and leaves here as 2.
    return QBDateAdditions::weekday(static_cast<double>(stamp)) - 1;
}

std::string MVReserveModel::normalizedDay() const {
    return QBDateAdditions::normalizedDay(static_cast<double>(stamp));
}

std::string MVReserveModel::readableDay() const {
    const double time = static_cast<double>(stamp);
    // The clock is read once, so the tests below agree on the day even around midnight. Tomorrow
    // is tested before the year: on 2019-12-31 a slot on 2020-01-01 reads "明天", and one on
    // 2020-01-02 reads "2020-01-02".
    const double now = platform::RunLoop::main().now();
    if (QBDateAdditions::sameDayWithDate(time, now))
        return platform::localized("今天");
    if (QBDateAdditions::sameDayWithDate(time, QBDateAdditions::followingDay(now)))
        return platform::localized("明天");
    const auto date = QBDateAdditions::componentsOfDay(time);
    if (date.year == QBDateAdditions::year(now))
        return reserveText("%02d-%02d", date.month, date.day);
    return reserveText("%d-%02d-%02d", date.year, date.month, date.day);
}

std::string MVReserveModel::readableHourAndMinute() const {
    const int64_t minute = localMinute();
    // Minute 570 gives 570 / 60 = 9 and 570 % 60 = 30, hence "09:30". The casts match %lld
    // whatever type int64_t is on the platform.
    return reserveText("%02lld:%02lld", static_cast<long long>(minute / 60), static_cast<long long>(minute % 60));
}

std::string MVReserveModel::readableDayAndWeek() const {
    return readableDay() + "(" + MVUtils::readableWeekNameWithTime(static_cast<double>(stamp)) + ")";
}

std::string MVReserveModel::readableDayAndHourAndMinute() const {
    return MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(stamp));
}

// The date plays no part in the order, so the slots should belong to one day: with mixed days,
// tomorrow's 09:00 (540) would come before today's 10:00 (600).
void MVReserveModel::sortReserves(std::vector<std::shared_ptr<MVReserveModel>>& reserves) {
    // Each slot's minute is read once: a calendar look-up per comparison would cost far more than the sort.
    std::vector<std::pair<int64_t, std::shared_ptr<MVReserveModel>>> keyed;
    keyed.reserve(reserves.size());
    // A null entry sorts as minute 0. The pointers move out of the vector here and are moved back
    // in sorted order below, so its size stays the same.
    for (auto& reserve : reserves)
        keyed.emplace_back(reserve ? reserve->localMinute() : 0, std::move(reserve));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        reserves[i] = std::move(keyed[i].second);
}

std::vector<std::shared_ptr<MVReserveModel>> MVReserveModel::reservesFromItems(const nlohmann::json& items,
                                                                               const nlohmann::json& users) {
    std::vector<std::shared_ptr<MVReserveModel>> reserves;
    if (!items.is_array())
        return reserves;
    // The people are read once, the first of each id as a look-up by id finds it: a slot does not read the
    // whole list again.
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> people;
    if (users.is_array())
        for (const auto& element : users) {
            if (!element.is_object())
                continue;
            auto user = MVUserModel::modelFromResponseJSONDictionary(element);
            // People with id 0 are kept out, so a free slot whose occupyId is 0 finds nobody.
            // emplace leaves an existing entry alone, which keeps the first of a repeated id.
            if (user && user->mid != 0)
                people.emplace(user->mid, std::move(user));
        }
    auto person = [&people](int64_t id) -> std::shared_ptr<MVUserModel> {
        auto it = people.find(id);
        return it == people.end() ? nullptr : it->second;
    };
    reserves.reserve(items.size());
    for (const auto& item : items) {
        if (!item.is_object())
            continue;
        auto reserve = modelFromResponseJSONDictionary(item);
        if (!reserve)
            continue;
        // An id without a match leaves a null pointer, so users of a slot must check both people.
        // Slots with the same id share one person object.
        reserve->owner = person(reserve->ownerId);
        reserve->occupy = person(reserve->occupyId);
        reserves.push_back(std::move(reserve));
    }
    return reserves;
}
