#pragma once

#include <cstdint>
#include <string_view>

namespace velquin {

// Cell texts read as numbers by the typed worksheet writers (decimals with
// the run's decimal separator); a text that does not read gives 0.
std::int64_t WholeNumberOrZero(std::string_view Text);
double NumberOrZero(std::string_view Text);

} // namespace velquin
