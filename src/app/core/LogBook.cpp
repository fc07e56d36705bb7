/*
 * Keeps the log's lines and tells a listener after each added line or clearing.
 */
#include "app/core/LogBook.h"

namespace velquin {

void TLogBook::AddLogLine(std::string line) {
    lines_.Add(std::move(line));
    if (OnLineAdded) OnLineAdded(lines_[lines_.Count() - 1]);
}

void TLogBook::Clear() {
    lines_.Clear();
    if (OnCleared) OnCleared();
}

} // namespace velquin
