#pragma once

// Late-bound automation: objects of an automation server are reached only
// through the names of their members (call a method, get or put a property),
// with positional and named arguments and variant values, the way a script
// drives an office application. Texts are Windows-1252; a server reports a
// failure as an Error carrying its own message.
//
// This header is self-contained (no library code behind it) so that server
// implementations can be built apart from the export engine.

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

class IDispatchObject;
using OleObjectRef = std::shared_ptr<IDispatchObject>;

// A value handed to or returned by an automation member.
class OleVariant {
public:
    enum Kind {
        vtEmpty,
        vtNull,
        vtBoolean,
        vtInteger,
        vtDouble,
        vtString,
        vtArray,
        vtBytes,
        vtObject
    };

    OleVariant() = default;
    OleVariant(bool v) : kind_(vtBoolean), int_(v) {}
    OleVariant(int v) : kind_(vtInteger), int_(v) {}
    OleVariant(std::uint32_t v) : kind_(vtInteger), int_(v) {}
    OleVariant(double v) : kind_(vtDouble), double_(v) {}
    OleVariant(std::string v) : kind_(vtString), text_(std::move(v)) {}
    OleVariant(const char* v) : kind_(vtString), text_(v) {}
    OleVariant(OleObjectRef v) : kind_(vtObject), object_(std::move(v)) {}

    static OleVariant Null() {
        OleVariant v;
        v.kind_ = vtNull;
        return v;
    }
    // A byte array (a blob value).
    static OleVariant Bytes(std::string bytes) {
        OleVariant v(std::move(bytes));
        v.kind_ = vtBytes;
        return v;
    }
    // A two-dimensional array of empty values; both bounds start at 1.
    static OleVariant Array(int rows, int cols) {
        OleVariant v;
        v.kind_ = vtArray;
        v.rows_ = rows;
        v.cols_ = cols;
        v.items_ = std::make_shared<std::vector<OleVariant>>(static_cast<size_t>(rows * cols));
        return v;
    }

    Kind kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == vtEmpty; }

    bool AsBoolean() const {
        if (kind_ == vtBoolean || kind_ == vtInteger) return int_ != 0;
        throw Mismatch("Boolean");
    }
    std::int64_t AsInteger() const {
        if (kind_ == vtInteger || kind_ == vtBoolean) return int_;
        if (kind_ == vtDouble) return static_cast<std::int64_t>(double_);
        throw Mismatch("Integer");
    }
    double AsDouble() const {
        if (kind_ == vtDouble) return double_;
        if (kind_ == vtInteger) return static_cast<double>(int_);
        throw Mismatch("Double");
    }
    // The text of a string or byte array.
    const std::string& AsString() const {
        if (kind_ == vtString || kind_ == vtBytes) return text_;
        throw Mismatch("String");
    }
    const OleObjectRef& AsObject() const {
        if (kind_ == vtObject && object_) return object_;
        throw Mismatch("Object");
    }

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Element (row, col) of an array, both counted from 1.
    OleVariant& At(int row, int col) { return (*items_)[Index(row, col)]; }
    const OleVariant& At(int row, int col) const { return (*items_)[Index(row, col)]; }

    friend bool operator==(const OleVariant& a, const OleVariant& b) {
        if (a.kind_ != b.kind_ || a.int_ != b.int_ || a.double_ != b.double_ ||
            a.text_ != b.text_ || a.object_ != b.object_ || a.rows_ != b.rows_ ||
            a.cols_ != b.cols_)
            return false;
        return a.kind_ != vtArray || *a.items_ == *b.items_;
    }

private:
    Error Mismatch(const char* wanted) const {
        return Error(std::string("Typen unverträglich: "_cp1252) + wanted + " erwartet.");
    }
    size_t Index(int row, int col) const {
        if (kind_ != vtArray || row < 1 || row > rows_ || col < 1 || col > cols_)
            throw Error("Index außerhalb des gültigen Bereichs."_cp1252);
        return static_cast<size_t>((row - 1) * cols_ + (col - 1));
    }

    Kind kind_ = vtEmpty;
    std::int64_t int_ = 0;
    double double_ = 0;
    std::string text_;
    OleObjectRef object_;
    int rows_ = 0, cols_ = 0;
    std::shared_ptr<std::vector<OleVariant>> items_;
};

// One argument of an invocation: positional when Name is empty.
struct OleArg {
    OleArg(OleVariant value) : Value(std::move(value)) {}
    template <class T> OleArg(T value) : Value(OleVariant(std::move(value))) {}
    OleArg(std::string name, OleVariant value) : Name(std::move(name)), Value(std::move(value)) {}

    std::string Name;
    OleVariant Value;
};

// A named argument (Template := "x").
inline OleArg Named(std::string name, OleVariant value) {
    return OleArg(std::move(name), std::move(value));
}

enum class OleInvokeKind { Call, Get, Put };

// An object of an automation server. For Put the new value is the last
// argument; the others index the property.
class IDispatchObject {
public:
    virtual ~IDispatchObject() = default;
    virtual OleVariant Invoke(const std::string& Member, OleInvokeKind Kind,
                              const std::vector<OleArg>& Args) = 0;
};

// A late-bound reference to an automation object.
class OleObject {
public:
    OleObject() = default;
    OleObject(OleObjectRef ref) : ref_(std::move(ref)) {}

    explicit operator bool() const { return ref_ != nullptr; }
    const OleObjectRef& Ref() const { return ref_; }
    void Clear() { ref_.reset(); }

    OleVariant Call(const std::string& Member, const std::vector<OleArg>& Args = {}) const {
        return Target().Invoke(Member, OleInvokeKind::Call, Args);
    }
    OleVariant Get(const std::string& Member, const std::vector<OleArg>& Args = {}) const {
        return Target().Invoke(Member, OleInvokeKind::Get, Args);
    }
    void Put(const std::string& Member, OleVariant Value, std::vector<OleArg> Index = {}) const {
        Index.emplace_back(std::move(Value));
        Target().Invoke(Member, OleInvokeKind::Put, Index);
    }
    // The same, for members whose result is an object.
    OleObject CallObject(const std::string& Member, const std::vector<OleArg>& Args = {}) const {
        return Call(Member, Args).AsObject();
    }
    OleObject GetObject(const std::string& Member, const std::vector<OleArg>& Args = {}) const {
        return Get(Member, Args).AsObject();
    }

private:
    IDispatchObject& Target() const {
        if (!ref_) throw Error("Das Automatisierungsobjekt ist nicht zugewiesen.");
        return *ref_;
    }

    OleObjectRef ref_;
};

// Makes and finds the objects of automation servers by programmatic
// identifier ("Excel.Application").
class IAutomationServer {
public:
    virtual ~IAutomationServer() = default;
    // Starts a new instance; raises Error when it cannot.
    virtual OleObjectRef CreateObject(const std::string& ProgId) = 0;
    // A running instance, or nullptr when none runs.
    virtual OleObjectRef GetActiveObject(const std::string& ProgId) = 0;
};

} // namespace velquin
