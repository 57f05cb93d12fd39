#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace demo {

// The teachers' tags (a "name" with its "group" and "label", or its "groupName" and "labelID") and the offers'
// coloured bars ("colorbar") are the service's own words, in Chinese. A client whose interface is in another
// language reads them in English, as it reads the replies' messages (see DemoMessages.h); a tag the service has
// no English for is kept as it is. So does a text a fixture gives in both languages: a string "<key>" with a string
// "<key>_en" beside it reads the English one (the "_en" key stays, for a client that picks it itself). Nothing else
// in the reply changes: a person's "name" stays the person's.
nlohmann::json demoTagsFor(nlohmann::json data, std::string_view language);

} // namespace demo
