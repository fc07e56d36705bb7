// The gateway's answer from arbitrary bytes: either the counts and a plain
// file name that write back to the same answer, or the unexpected-answer
// error with a short, control-free start of it.

#include "app/core/GatewayAnswer.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velquin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        const TGatewayAnswer a = ParseGatewayAnswer(body);
        if (a.FieldCount < 0 || a.FieldCount > MaxGatewayFields || a.RecordCount < 0) std::abort();
        std::string again = std::to_string(a.FieldCount) + "," + std::to_string(a.RecordCount);
        if (!a.ResultFile.empty()) again += "," + a.ResultFile;
        // Leading zeros are the one way to write a count differently.
        const std::string_view text = WithoutLineEnd(body);
        if (again != text && text.find(",0") == std::string_view::npos && !text.starts_with('0'))
            std::abort();
        if (a.ResultFile.find('/') != std::string::npos || a.ResultFile.starts_with('.'))
            std::abort();
    } catch (const Error& e) {
        const std::string_view message = e.what();
        constexpr std::string_view prefix = "Unerwartete Antwort der PHP Datei: ";
        if (!message.starts_with(prefix) || message.size() > prefix.size() + 80 * 4 + 1)
            std::abort();
        for (char c : message)
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    return 0;
}
