#pragma once

#include "platform/StringList.h"

#include <functional>
#include <string>

namespace velquin {

// The log book: the lines Velquin writes while it works. Views (the log
// window, the command line's standard error) follow it through the hooks.
class TLogBook {
public:
    void AddLogLine(std::string line);
    void Clear();
    const TStringList& Lines() const { return lines_; }

    std::function<void(const std::string& line)> OnLineAdded;
    std::function<void()> OnCleared;

private:
    TStringList lines_;
};

} // namespace velquin
