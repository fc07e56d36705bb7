#pragma once

#include <stdexcept>
#include <string>

namespace velquin {

// The project's one exception type. The message is Windows-1252 text, ready
// for a log line or a message box.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace velquin
