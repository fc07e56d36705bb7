#pragma once

#include "app/core/ClientSettings.h"

#include <string>

namespace velquin {

// The settings dialog's "Verbindung testen": each tries its connection with
// the settings the reader gives (the dialog's values as typed) and answers
// what it found. A failure raises Error with the message a run or a mail of
// the command line shows (its cause and the setting to check).

// The gateway request with SELECT 1 (its result file, never downloaded, is
// removed by the gateway after an hour).
std::string TestGatewayConnection(const TSettingReader& read);
// The FTP login and the listing of the FTP folder.
std::string TestFtpConnection(const TSettingReader& read);
// The SMTP greeting, TLS and login; no mail is sent.
std::string TestSmtpConnection(const TSettingReader& read);

} // namespace velquin
