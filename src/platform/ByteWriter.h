#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velquin {

// Builds little-endian binary data for the record-based formats: writers
// assemble a record here and hand Data() to WriteString.
class TByteWriter {
public:
    TByteWriter& U8(std::uint8_t v) {
        data_ += static_cast<char>(v);
        return *this;
    }
    TByteWriter& U16(std::uint16_t v) { return Little(v, 2); }
    TByteWriter& I16(std::int16_t v) { return Little(static_cast<std::uint16_t>(v), 2); }
    TByteWriter& U32(std::uint32_t v) { return Little(v, 4); }
    TByteWriter& I32(std::int32_t v) { return Little(static_cast<std::uint32_t>(v), 4); }
    TByteWriter& U64(std::uint64_t v) { return Little(v, 8); }
    TByteWriter& F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return Little(bits, 8);
    }
    TByteWriter& Bytes(std::string_view b) {
        data_.append(b);
        return *this;
    }
    TByteWriter& Fill(std::size_t count, char byte = 0) {
        data_.append(count, byte);
        return *this;
    }
    // Overwrites 2 or 4 bytes at an offset already written (lengths, counts).
    void PatchU16(std::size_t offset, std::uint16_t v) { Patch(offset, v, 2); }
    void PatchU32(std::size_t offset, std::uint32_t v) { Patch(offset, v, 4); }

    // Record framing of the worksheet formats (BIFF, WK1, WQ1): a 16-bit record
    // type, a 16-bit body length, then the body. BeginRecord writes the type
    // and a length that EndRecord fills in from the body appended in between.
    std::size_t BeginRecord(std::uint16_t type) {
        U16(type).U16(0);
        return data_.size();
    }
    void EndRecord(std::size_t bodyStart) {
        PatchU16(bodyStart - 2, static_cast<std::uint16_t>(data_.size() - bodyStart));
    }

    const std::string& Data() const { return data_; }
    std::size_t Size() const { return data_.size(); }
    void Clear() { data_.clear(); }

private:
    TByteWriter& Little(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data_ += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    void Patch(std::size_t offset, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

    std::string data_;
};

} // namespace velquin
