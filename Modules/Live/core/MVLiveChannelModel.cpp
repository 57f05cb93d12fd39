/*
 * Maps the service's "data" field to a JSON text that is kept as received, and digs the push and
 * play addresses out of it on demand through one helper.
 */
#include "Live/MVLiveChannelModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"

namespace {

// An empty result covers both an unreadable text and a missing key, so callers cannot tell them
// apart.
std::string addressIn(const std::string& dataString, const char* key) {
    auto data = dictionaryWithJsonString(dataString);
    return data ? stringValueForKey(*data, key).value_or("") : std::string();
}

} // namespace

void MVLiveChannelModel::describeProperties(QBPropertyTable<MVLiveChannelModel>& table) {
    table.property("dataString", &MVLiveChannelModel::dataString, {.server = {"data"}});
}

std::string MVLiveChannelModel::streamURLString() const {
    return addressIn(dataString, "live_push");
}

std::string MVLiveChannelModel::playURLString() const {
    return addressIn(dataString, "live_pull");
}
