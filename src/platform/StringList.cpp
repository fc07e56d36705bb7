/*
 * Searches, joins and splits a line list; what Text() builds comes back unchanged through SetText
 * as long as no line itself holds a CR or LF.
 */
#include "platform/StringList.h"

#include "platform/SysUtils.h"

namespace velquin {

int TStringList::IndexOf(std::string_view line) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (SameText(lines_[i], line)) return static_cast<int>(i);
    return -1;
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Takes CR LF as one break; otherwise "a\r\nb" would gain an empty line between a and b.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

} // namespace velquin
