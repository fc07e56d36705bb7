#include "platform/ClientDataSet.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace velquin {

namespace {

std::size_t VarintSize(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80)
        v >>= 7, ++n;
    return n;
}

char* PutVarint(char* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

const char* GetVarint(const char* p, std::size_t& v) {
    v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return p;
    }
}

} // namespace

void TClientDataSet::CreateDataSet() {
    if (Active()) Fail("Operation bei geöffneter Datenmenge nicht möglich"_cp1252);
    CreateFields();
    EmptyDataSet();
    maxLength_.assign(static_cast<size_t>(FieldCount()), 0);
    Open();
}

void TClientDataSet::EmptyDataSet() {
    records_.clear();
    records_.shrink_to_fit();
    blocks_.clear();
    blockUsed_ = kBlockSize;
    blockBytes_ = 0;
    decoded_ = -1;
    std::fill(maxLength_.begin(), maxLength_.end(), 0);
    if (Active()) First();
}

int TClientDataSet::MaxDataLength(int field) const {
    return field >= 0 && field < static_cast<int>(maxLength_.size())
               ? maxLength_[static_cast<size_t>(field)]
               : 0;
}

std::size_t TClientDataSet::MemoryUsed() const {
    return blockBytes_ + records_.capacity() * sizeof(const char*);
}

void TClientDataSet::FreeBlock::operator()(char* block) const noexcept {
    std::free(block);
}

TClientDataSet::Block TClientDataSet::NewBlock(std::size_t size) {
    // Whole blocks aligned to their size can be backed by a huge page where
    // the kernel offers them on request.
    void* p = size == kBlockSize ? std::aligned_alloc(kBlockSize, kBlockSize) : std::malloc(size);
    if (!p) throw std::bad_alloc();
    if (size == kBlockSize) ::madvise(p, size, MADV_HUGEPAGE);
    return Block(static_cast<char*>(p));
}

char* TClientDataSet::Allocate(std::size_t size) {
    if (size > kBlockSize / 4) {
        // A large record gets a block of its own, so the current block keeps filling.
        Block block = NewBlock(size);
        char* p = block.get();
        blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
        blockBytes_ += size;
        return p;
    }
    if (blockUsed_ + size > kBlockSize) {
        blocks_.push_back(NewBlock(kBlockSize));
        blockBytes_ += kBlockSize;
        blockUsed_ = 0;
    }
    char* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += size;
    return p;
}

void TClientDataSet::StoreRecord(int record, const std::vector<std::string>& values,
                                 const std::vector<bool>& nulls) {
    std::size_t size = 0;
    for (size_t i = 0; i < values.size(); ++i)
        size += nulls[i] ? 1 : VarintSize(values[i].size() + 1) + values[i].size();
    char* start = Allocate(size);
    char* p = start;
    for (size_t i = 0; i < values.size(); ++i) {
        if (nulls[i]) {
            *p++ = 0;
            continue;
        }
        p = PutVarint(p, values[i].size() + 1);
        std::memcpy(p, values[i].data(), values[i].size());
        p += values[i].size();
        maxLength_[i] = std::max(maxLength_[i], static_cast<int>(values[i].size()));
    }
    if (record < 0) {
        records_.push_back(start);
    } else {
        records_.at(static_cast<size_t>(record)) = start;
        if (decoded_ == record) decoded_ = -1;
    }
}

void TClientDataSet::Decode(int record) const {
    slots_.resize(static_cast<size_t>(FieldCount()));
    const char* p = records_[static_cast<size_t>(record)];
    for (auto& slot : slots_) {
        std::size_t tag = 0;
        p = GetVarint(p, tag);
        if (tag == 0) {
            slot = Slot{};
        } else {
            slot = Slot{false, std::string_view(p, tag - 1)};
            p += tag - 1;
        }
    }
    decoded_ = record;
}

TDataSet::Slot TClientDataSet::RecordSlot(int record, int field) const {
    if (record != decoded_) Decode(record);
    return slots_[static_cast<size_t>(field)];
}

} // namespace velquin
