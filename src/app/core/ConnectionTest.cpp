/*
 * Tries out the gateway, FTP and SMTP settings and words the outcome for the user. Each test reads
 * its settings afresh, makes one real connection and returns a success sentence; failures leave as
 * exceptions. Gateway and FTP settings pass through ApplySettings, so they are converted as for a
 * run.
 */
#include "app/core/ConnectionTest.h"

#include "app/core/FtpFetch.h"
#include "app/core/Gateway.h"
#include "app/core/LogBook.h"
#include "app/core/SmtpMail.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <fmt/format.h>

namespace velquin {

namespace {

TClientSettings Clients(const TSettingReader& read) {
    TClientSettings clients;
    ApplySettings(clients, read);
    return clients;
}

} // namespace

std::string TestGatewayConnection(const TSettingReader& read) {
    const TClientSettings clients = Clients(read);
    TLogBook log;
    TGatewayAnswer answer;
    // The last log line serves as the error text, with a general word in case nothing was logged.
    if (!QueryGateway(clients.Gateway, clients.Http, {"1", "DUAL"}, log, answer, false))
        throw Error(log.Lines().Count() > 0 ? log.Lines()[log.Lines().Count() - 1]
                                            : std::string("Fehler"));
    return fmt::format("Das Gateway und die Datenbank antworten: SELECT 1 ergab {} Spalte, {} "
                       "Datensatz."_cp1252,
                       answer.FieldCount, answer.RecordCount);
}

std::string TestFtpConnection(const TSettingReader& read) {
    const TClientSettings clients = Clients(read);
    const int entries = ListFtpFolder(clients.Ftp, clients.FtpPath);
    return fmt::format("Die FTP-Anmeldung an {} gelang; der Ordner \"{}\" hat {} Einträge."_cp1252,
                       clients.Ftp.Host, clients.FtpPath, entries);
}

// Calls the reader directly, so it must be set: the fallback to the settings store exists only in
// ApplySettings.
std::string TestSmtpConnection(const TSettingReader& read) {
    TSmtpSettings s{read("smtp_server"), read("smtp_user"), read("smtp_pass"), read("smtp_from"),
                    read("smtp_ca_file")};
    // Checked first, so that a missing server is reported by its setting's name.
    if (s.Server.empty()) throw Error("Die Einstellung smtp_server (SMTP-Server) fehlt");
    CheckSmtpLogin(s);
    return "Die Anmeldung am SMTP-Server " + s.Server + " gelang.";
}

} // namespace velquin
