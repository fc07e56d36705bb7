// Each case must stop the compiler; tests/platform/CMakeLists.txt compiles
// them one by one and looks for the reason in the compiler's message.
#include "platform/Cp1252Literal.h"

using namespace velquin;

#if defined(OUTSIDE_PAGE)
const char* text = "Schneemann ☃"_cp1252;
#elif defined(UPPER_CONTROL)
const char* text = "\u0081"_cp1252;
#elif defined(HEX_ESCAPE)
const char* text = "Zur\xFC"
                   "ck"_cp1252;
#elif defined(CUT_SEQUENCE)
const char* text = "\xC3"_cp1252;
#endif
