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

bool CellValueOfText(TCellType CellType, std::string_view Text, double& Value) {
    switch (CellType) {
    case ctInteger: {
        std::int64_t v = 0;
        if (!TryStrToInt64(Text, v)) return false;
        Value = static_cast<double>(v);
        return true;
    }
    case ctDouble:
    case ctCurrency:
        return TryStrToFloat(Text, Value);
    case ctDate:
        return TryStrToDate(Text, Value);
    case ctTime:
        return TryStrToTime(Text, Value);
    case ctDateTime:
        return TryStrToDateTime(Text, Value);
    default:
        return false;
    }
}

} // namespace velquin
