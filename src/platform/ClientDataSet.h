#pragma once

#include "platform/DB.h"

#include <memory>
#include <vector>

namespace velquin {

// The in-memory table. Records are packed one after the other into large
// blocks (a length prefix per value, then its bytes), so a table holds little
// more than its data; closing keeps the records and opening shows them again.
class TClientDataSet : public TDataSet {
public:
    // Builds the fields from FieldDefs, drops all records and opens the table.
    // Fails with a clear error when there are no field definitions.
    void CreateDataSet();
    void EmptyDataSet();
    int RecordCount() const override { return static_cast<int>(records_.size()); }

    // Length of the longest value stored in a field so far (bytes).
    int MaxDataLength(int field) const;
    // Bytes held by the record blocks and the record index.
    std::size_t MemoryUsed() const;

protected:
    Slot RecordSlot(int record, int field) const override;
    void StoreRecord(int record, const std::vector<std::string>& values,
                     const std::vector<bool>& nulls) override;

private:
    char* Allocate(std::size_t size);
    void Decode(int record) const;

    // One huge page: a block's first touch costs one page fault, not 512.
    static constexpr std::size_t kBlockSize = 2 << 20;
    struct FreeBlock {
        void operator()(char* block) const noexcept;
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    static Block NewBlock(std::size_t size);
    std::vector<Block> blocks_;
    std::size_t blockUsed_ = kBlockSize;
    std::size_t blockBytes_ = 0;
    std::vector<const char*> records_;
    std::vector<int> maxLength_;
    // Offsets of the values of the last decoded record.
    mutable int decoded_ = -1;
    mutable std::vector<Slot> slots_;
};

} // namespace velquin
