// The FTP server setting's parser on arbitrary text: it takes the text or
// refuses it with Error, a port it takes is a valid one, and a refusal never
// repeats what may be a password (only digits after "FTP-Port: ").

#include "app/core/FtpFetch.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velquin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view server(reinterpret_cast<const char*>(data), size);
    try {
        const TFtpAddress a = ParseFtpServer(server, 21);
        if (a.Port < 1 || a.Port > 65535) std::abort();
        if (a.Host.size() > server.size()) std::abort();
    } catch (const Error& e) {
        const std::string_view message = e.what();
        const std::string_view shown = "FTP-Port: ";
        if (const size_t at = message.find(shown); at != std::string_view::npos &&
            message.find_first_not_of("0123456789", at + shown.size()) != std::string_view::npos)
            std::abort();
    }
    return 0;
}
