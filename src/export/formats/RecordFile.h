#pragma once

#include "export/engine/Tarvex2Cell.h"
#include "platform/ByteWriter.h"

#include <cstdint>

namespace velquin {

// Base of the writers whose files are a stream of framed records (BIFF, WK1,
// WQ1): a 16-bit record type, a 16-bit body length, then the body.
class TTarvexToRecordFile : public TTarvexToCellFile {
protected:
    // Writes one record whose body Fill appends to the writer it is given.
    template <class Fill> void EmitRecord(std::uint16_t Id, Fill&& fill) {
        record_.Clear();
        const auto body = record_.BeginRecord(Id);
        fill(record_);
        record_.EndRecord(body);
        WriteString(record_.Data());
    }
    // A record without a body.
    void EmitRecord(std::uint16_t Id) {
        EmitRecord(Id, [](TByteWriter&) {});
    }

private:
    TByteWriter record_; // reused for every record
};

} // namespace velquin
