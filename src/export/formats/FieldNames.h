#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velquin {

// Numbers a field name until `Taken` no longer knows it: the trailing digits
// are cut off and read as a number (none counts as 0), the number goes up by
// one and replaces the end of the cut name so that the result keeps within
// MaxLength ("NAME" gives "NAME1", "ABCDEFGHIJ" with 10 gives "ABCDEFGHI1",
// "1" gives "2"). A name that is not taken comes back as it is.
std::string MakeUniqueName(std::string Name, std::size_t MaxLength,
                           const std::function<bool(std::string_view)>& Taken);

} // namespace velquin
