#pragma once

#include "Base/QBModel.h"

#include <string>

// The stream channel of one broadcast: a JSON text holding the anchor's push address ("live_push") and the
// viewers' play address ("live_pull"). The push address carries the broadcast's key, so nothing here writes it to
// a log.
class MVLiveChannelModel : public QBModelOf<MVLiveChannelModel, QBModel, "MVLiveChannelModel"> {
public:
    std::string dataString;

    static void describeProperties(QBPropertyTable<MVLiveChannelModel>& table);

    // Read from dataString each time; empty when the text is missing, not a JSON object or lacks the address.
    std::string streamURLString() const;
    std::string playURLString() const;
};
