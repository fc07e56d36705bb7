#pragma once

#include "platform/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velquin {

// A field or engine value: null, Boolean, whole number, floating-point
// number, money amount, date-time or text. Conversions use the process-wide
// format settings.
class Variant {
public:
    enum Kind { vkNull, vkBoolean, vkInteger, vkDouble, vkCurrency, vkDate, vkString };

    Variant() = default;
    Variant(bool v) : kind_(vkBoolean), int_(v) {}
    Variant(int v) : kind_(vkInteger), int_(v) {}
    Variant(std::int64_t v) : kind_(vkInteger), int_(v) {}
    Variant(double v) : kind_(vkDouble), double_(v) {}
    Variant(std::string v) : kind_(vkString), text_(std::move(v)) {}
    Variant(std::string_view v) : kind_(vkString), text_(v) {}
    Variant(const char* v) : kind_(vkString), text_(v) {}
    static Variant Currency(double v) { return Variant(vkCurrency, v); }
    static Variant Date(TDateTime v) { return Variant(vkDate, v); }

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == vkNull; }
    bool IsNumeric() const {
        return kind_ == vkInteger || kind_ == vkDouble || kind_ == vkCurrency;
    }

    // Null gives "", Booleans "True"/"False", numbers FloatToStr, dates DateTimeToStr.
    std::string AsString() const;
    double AsFloat() const;         // throws Error for a text that is no number
    std::int64_t AsInteger() const; // rounds floating-point values
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    // The variant comparison with a text: numbers compare numerically with
    // the text taken as a number, texts compare as texts, null never equals.
    bool EqualsText(std::string_view text) const;

    friend bool operator==(const Variant& a, const Variant& b) {
        return a.kind_ == b.kind_ && a.int_ == b.int_ && a.double_ == b.double_ &&
               a.text_ == b.text_;
    }

private:
    Variant(Kind k, double v) : kind_(k), double_(v) {}

    Kind kind_ = vkNull;
    std::int64_t int_ = 0;
    double double_ = 0;
    std::string text_;
};

} // namespace velquin
