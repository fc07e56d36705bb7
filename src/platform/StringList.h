#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// An ordered list of text lines.
class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    std::string& operator[](int i) { return lines_.at(static_cast<size_t>(i)); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Insert(int i, std::string line) { lines_.insert(lines_.begin() + i, std::move(line)); }
    void Delete(int i) { lines_.erase(lines_.begin() + i); }
    void Clear() { lines_.clear(); }
    bool Empty() const { return lines_.empty(); }
    int IndexOf(std::string_view line) const; // ignoring ASCII letter case, -1 if absent
    void Assign(const TStringList& other) { lines_ = other.lines_; }

    // Every line followed by CR LF.
    std::string Text() const;
    // Splits at CR LF, LF or a lone CR; a final line break adds no empty line.
    void SetText(std::string_view text);

    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    auto rbegin() const { return lines_.rbegin(); }
    auto rend() const { return lines_.rend(); }
    friend bool operator==(const TStringList&, const TStringList&) = default;

private:
    std::vector<std::string> lines_;
};

} // namespace velquin
