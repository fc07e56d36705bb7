#pragma once

namespace velquin {

// Shown in the main window and the About view, and written by the exports as
// their generator.
inline constexpr const char* kVersionText = "Velquin Version 1.0";

} // namespace velquin
