#pragma once

#include "platform/DB.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velquin {

// The in-memory table. Records are packed one after the other into large
// blocks, so a table holds little more than its data: a value that lies in an
// attached source (a mapped input file) as its length and its distance from
// the previous one, any other value as its length and its bytes. Closing keeps
// the records and opening shows them again.
class TClientDataSet : public TDataSet {
public:
    // Builds the fields from FieldDefs, drops all records and opens the table.
    // Fails with a clear error when there are no field definitions.
    void CreateDataSet();
    void EmptyDataSet();
    int RecordCount() const override { return static_cast<int>(records_); }

    // Length of the longest value stored in a field so far (bytes).
    int MaxDataLength(int field) const;
    // Bytes held by the record blocks and the record index (the attached
    // sources' pages belong to their files).
    std::size_t MemoryUsed() const;

protected:
    Slot RecordSlot(int record, int field) const override;
    void StoreRecord(int record, const std::vector<BufferSlot>& values) override;

private:
    char* Allocate(std::size_t size);
    void Decode(int record) const;

    // One huge page: a block's first touch costs one page fault, not 512.
    static constexpr std::size_t kBlockSize = 2 << 20;
    // A larger record gets a block of its own, so the current block keeps filling.
    static constexpr std::size_t kOwnBlock = kBlockSize / 4;
    struct FreeBlock {
        void operator()(char* block) const noexcept;
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    static Block NewBlock(std::size_t size);
    std::vector<Block> blocks_;
    std::size_t blockUsed_ = kBlockSize;
    std::size_t blockBytes_ = 0;
    // Where each record starts, in chunks of a block each: growing the index
    // never copies it into fresh pages.
    static constexpr std::size_t kIndexChunk = kBlockSize / sizeof(const char*);
    const char*& RecordStart(std::size_t record) const;
    std::vector<Block> index_;
    std::size_t records_ = 0;
    std::vector<int> maxLength_;
    // A record's first reference is stored as its distance from the table's
    // first one, each further one as its distance from the end of the one before.
    std::uintptr_t origin_ = 0;
    // Offsets of the values of the last decoded record.
    mutable int decoded_ = -1;
    mutable std::vector<Slot> slots_;
};

} // namespace velquin
