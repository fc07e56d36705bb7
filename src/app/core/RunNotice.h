#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// A notice of a run's outcome for a chat or any webhook: a small JSON object
// POSTed to the address of the setting notify_url (or --notify).

struct TRunNotice {
    std::string Statement;          // Windows-1252; several joined by ", "
    std::string Format;             // the format keys, joined by ","
    int Rows = 0;                   // the result's records
    std::vector<std::string> Files; // the delivered files (file-system paths)
    std::string Result;             // "ok", "leer", "fehler" or "abgebrochen"
    std::string Message;            // the reason of a failure (Windows-1252); empty: none
    double Seconds = 0;             // the run's duration
};

// The JSON body (UTF-8): the fields above as statement, format, rows,
// files, result, message and duration, and a German one-line summary in
// text, the field chat webhooks show.
std::string NoticeJson(const TRunNotice& notice);

// POSTs the notice to url (Windows-1252, as settings are); a refusal or an answer other than 2xx raises Error with
// the reason.
void SendRunNotice(const std::string& url, const TRunNotice& notice);

} // namespace velquin
