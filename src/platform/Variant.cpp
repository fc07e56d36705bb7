#include "platform/Variant.h"

#include "platform/Error.h"

#include <cmath>

namespace velquin {

std::string Variant::AsString() const {
    switch (kind_) {
    case vkNull:
        return {};
    case vkBoolean:
        return int_ ? "True" : "False";
    case vkInteger:
        return IntToStr(int_);
    case vkDouble:
    case vkCurrency:
        return FloatToStr(double_);
    case vkDate:
        return DateTimeToStr(double_);
    case vkString:
        return text_;
    }
    return {};
}

double Variant::AsFloat() const {
    switch (kind_) {
    case vkNull:
        return 0;
    case vkBoolean:
        return int_ ? -1 : 0;
    case vkInteger:
        return static_cast<double>(int_);
    case vkDouble:
    case vkCurrency:
    case vkDate:
        return double_;
    case vkString:
        return StrToFloat(text_);
    }
    return 0;
}

std::int64_t Variant::AsInteger() const {
    switch (kind_) {
    case vkInteger:
        return int_;
    case vkBoolean:
        return int_ ? -1 : 0;
    case vkString: {
        std::int64_t v = 0;
        if (TryStrToInt64(text_, v)) return v;
        return std::llround(StrToFloat(text_));
    }
    default:
        return std::llround(AsFloat());
    }
}

bool Variant::AsBoolean() const {
    switch (kind_) {
    case vkNull:
        return false;
    case vkBoolean:
    case vkInteger:
        return int_ != 0;
    case vkString:
        if (SameText(text_, "True")) return true;
        if (SameText(text_, "False")) return false;
        return AsFloat() != 0;
    default:
        return double_ != 0;
    }
}

TDateTime Variant::AsDateTime() const {
    switch (kind_) {
    case vkString:
        return StrToDateTime(text_);
    default:
        return AsFloat();
    }
}

bool Variant::EqualsText(std::string_view text) const {
    switch (kind_) {
    case vkNull:
        return false;
    case vkString:
        return text_ == text;
    default: {
        double other = 0;
        return TryStrToFloat(text, other) && AsFloat() == other;
    }
    }
}

} // namespace velquin
