/*
 * Finds a free field name by counting up the number at its end until the caller's test accepts it.
 */
#include "export/formats/FieldNames.h"

#include <algorithm>
#include <cstdint>

namespace velquin {

std::string MakeUniqueName(std::string Name, std::size_t MaxLength,
                           const std::function<bool(std::string_view)>& Taken) {
    while (Taken(Name)) {
        std::size_t cut = Name.size();
        while (cut > 0 && Name[cut - 1] >= '0' && Name[cut - 1] <= '9')
            --cut;
        std::uint64_t number = 0;
        for (std::size_t i = cut; i < Name.size(); ++i)
            number = number * 10 + static_cast<std::uint64_t>(Name[i] - '0');
        const std::string digits = std::to_string(number + 1);
        // A longer number shortens the stem: with MaxLength 10, "ABCDEFGH99" keeps 7 characters
        // and becomes "ABCDEFG100".
        const std::size_t keep = MaxLength > digits.size() ? MaxLength - digits.size() : 0;
        Name = Name.substr(0, std::min(cut, keep)) + digits;
    }
    return Name;
}

} // namespace velquin
