#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A typed amount in yuan turned into cents. Read from the text itself, not through a floating-point value: 0.29
// yuan is 29 cents, where 0.29 × 100 in binary falls just short of it. As the amount field reads its value: ","
// counts as ".", and the leading number is taken; a third decimal rounds half up. Nothing for a text without a
// leading number or one too large for any amount the service takes.
std::optional<int64_t> transferAmountCentsFromText(std::string_view text);
