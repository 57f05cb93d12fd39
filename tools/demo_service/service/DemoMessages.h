#pragma once

#include <string>
#include <string_view>

namespace demo {

// The service speaks Chinese; a client whose interface is in another language reads the reply's message in
// English. The client names its language in every signed request ("h_lc").

// Whether a client naming this language reads Chinese: the same rule as the client's own string tables. A request
// that names no language is answered in Chinese, as the service always was.
bool demoClientReadsChinese(std::string_view language);

// The message of a reply as the client reads it: unchanged for a Chinese client, else the service's English form;
// a message the service has no English for (one set through /control, say) is kept as it is.
std::string demoMessageFor(const std::string& message, std::string_view language);

} // namespace demo
