/*
 * Converts cell text to numbers without raising an error, so a caller can't tell unreadable text
 * from a real zero.
 */
#include "export/formats/SheetCells.h"

#include "platform/SysUtils.h"

namespace velquin {

std::int64_t WholeNumberOrZero(std::string_view Text) {
    std::int64_t v = 0;
    return TryStrToInt64(Text, v) ? v : 0;
}

double NumberOrZero(std::string_view Text) {
    double v = 0;
    return TryStrToFloat(Text, v) ? v : 0.0;
}

} // namespace velquin
