#include "platform/ClientDataSet.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

namespace velquin {

namespace {

constexpr std::size_t kMaxVarint = 10;

char* PutVarint(char* p, std::uint64_t v) {
    if (v < 0x80) {
        *p++ = static_cast<char>(v);
        return p;
    }
    while (v >= 0x80) {
        *p++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

const char* GetVarint(const char* p, std::uint64_t& v) {
    v = static_cast<unsigned char>(*p++);
    if (v < 0x80) return p;
    v &= 0x7F;
    for (int shift = 7;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return p;
    }
}

// Distances between addresses may be negative: the fields of a record need not
// follow the order of its line, nor records that of the file.
std::uint64_t Zigzag(std::uintptr_t distance) {
    const auto d = static_cast<std::int64_t>(distance);
    return (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
}

std::uintptr_t Unzigzag(std::uint64_t z) {
    return static_cast<std::uintptr_t>((z >> 1) ^ (~(z & 1) + 1));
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
    records_ = 0;
    index_.clear();
    blocks_.clear();
    blockUsed_ = kBlockSize;
    blockBytes_ = 0;
    origin_ = 0;
    decoded_ = -1;
    std::fill(maxLength_.begin(), maxLength_.end(), 0);
    if (Active()) First();
    // A record being inserted was posted by First and may refer to a source.
    if (records_ == 0) DropSources();
}

int TClientDataSet::MaxDataLength(int field) const {
    return field >= 0 && field < static_cast<int>(maxLength_.size())
               ? maxLength_[static_cast<size_t>(field)]
               : 0;
}

std::size_t TClientDataSet::MemoryUsed() const {
    return blockBytes_ + index_.size() * kBlockSize;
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
    if (size > kOwnBlock) {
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

void TClientDataSet::StoreRecord(int record, const std::vector<BufferSlot>& values) {
    // At most a tag and a distance per value: the bound is taken from the
    // block and its unused tail given back.
    std::size_t bound = 0;
    for (const BufferSlot& v : values)
        bound += 2 * kMaxVarint + (v.stable ? 0 : v.bytes.size());
    char* const start = Allocate(bound);
    char* p = start;
    // Locals: the bytes written through p might be any of the members.
    std::uintptr_t origin = origin_;
    std::uintptr_t end = origin; // of the previous reference
    int* const maxLength = maxLength_.data();
    const std::size_t count = values.size();
    for (size_t i = 0; i < count; ++i) {
        const BufferSlot& v = values[i];
        if (v.null) {
            *p++ = 0;
            continue;
        }
        const std::size_t size = v.bytes.size();
        // A value of a byte or none costs no more as a copy.
        if (v.stable && size > 1) {
            const auto at = reinterpret_cast<std::uintptr_t>(v.bytes.data());
            if (!origin) origin = end = at;
            p = PutVarint(p, 2 * size + 2);
            p = PutVarint(p, Zigzag(at - end));
            end = at + size;
        } else {
            p = PutVarint(p, 2 * size + 1);
            std::memcpy(p, v.bytes.data(), size);
            p += size;
        }
        maxLength[i] = std::max(maxLength[i], static_cast<int>(size));
    }
    origin_ = origin;
    if (bound <= kOwnBlock) blockUsed_ -= bound - static_cast<std::size_t>(p - start);
    if (record < 0) {
        if (records_ == index_.size() * kIndexChunk) index_.push_back(NewBlock(kBlockSize));
        RecordStart(records_++) = start;
    } else {
        if (static_cast<std::size_t>(record) >= records_) throw std::out_of_range("record");
        RecordStart(static_cast<std::size_t>(record)) = start;
        if (decoded_ == record) decoded_ = -1;
    }
}

const char*& TClientDataSet::RecordStart(std::size_t record) const {
    return reinterpret_cast<const char**>(index_[record / kIndexChunk].get())[record % kIndexChunk];
}

void TClientDataSet::Decode(int record) const {
    slots_.resize(static_cast<size_t>(FieldCount()));
    const char* p = RecordStart(static_cast<size_t>(record));
    std::uint64_t v = 0;
    std::uintptr_t at = origin_; // the end of the previous reference
    for (auto& slot : slots_) {
        p = GetVarint(p, v);
        if (v == 0) {
            slot = Slot{};
        } else if (v & 1) {
            const std::size_t size = v >> 1;
            slot = Slot{false, std::string_view(p, size)};
            p += size;
        } else {
            const std::size_t size = (v >> 1) - 1;
            p = GetVarint(p, v);
            at += Unzigzag(v);
            slot = Slot{false, std::string_view(reinterpret_cast<const char*>(at), size)};
            at += size;
        }
    }
    decoded_ = record;
}

TDataSet::Slot TClientDataSet::RecordSlot(int record, int field) const {
    if (record != decoded_) Decode(record);
    return slots_[static_cast<size_t>(field)];
}

} // namespace velquin
