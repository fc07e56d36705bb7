#pragma once

#include "export/engine/ExportDS.h"

#include <string>

namespace velquin {

// The built-in German text of a message number; empty for the numbers
// without one. A component's OnGetLanguageString may replace it.
std::string BuiltInMessage(Msg Id);

} // namespace velquin
