#pragma once

#include "platform/Ports.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Delivery of exports by SMTP (libcurl): smtp:// with STARTTLS required, or
// smtps://; the server's certificate is always verified.
struct TSmtpSettings {
    std::string Server;   // host:port, optionally with smtp:// or smtps://
    std::string User;     // empty: no login
    std::string Password;
    std::string From;
    std::string CaFile;   // certificates to trust instead of the system's; empty: the system's
};

// The settings smtp_server, smtp_user, smtp_pass, smtp_from and smtp_ca_file;
// none when smtp_server is not set.
std::optional<TSmtpSettings> ReadSmtpSettings();

struct TMailAttachment {
    std::string File; // a file-system path
    std::string Name; // the name the mail gives it (UTF-8); empty: the file's own
};

struct TSmtpMessage {
    std::vector<std::string> To;              // addresses
    std::string Subject;                      // Windows-1252
    std::string Body;                         // Windows-1252, lines ending in CR LF
    std::vector<TMailAttachment> Attachments; // in this order
};

// "a@x, b@y" as its addresses.
std::vector<std::string> SplitAddresses(const std::string& list);

// What goes into the mail's header and envelope, checked before anything is
// sent: a text with CR, LF or NUL would add header lines or recipients, and
// an address must be "local@domain" or "Name <local@domain>" (a domain in
// other scripts stays as it is). Both raise Error naming `what`.
void CheckMailText(std::string_view what, std::string_view text);
void CheckMailAddress(std::string_view what, std::string_view address);

// Sends the message; a refusal raises Error with the server's reason.
void SendSmtpMail(const TSmtpSettings& settings, const TSmtpMessage& message);

// Connects and logs in as a mail would, and sends nothing (the settings
// dialog's connection test); a failure raises Error with the reason.
void CheckSmtpLogin(const TSmtpSettings& settings);

// The mail port over SMTP: sends without any window. Answers 0 when the mail
// went out, else the libcurl result (1 for a message without recipient or
// one the checks above refuse); the reason stays in LastError.
class TSmtpMail : public IMail {
public:
    explicit TSmtpMail(TSmtpSettings settings) : settings_(std::move(settings)) {}
    int Send(const TMailMessage& message) override;
    const std::string& LastError() const { return lastError_; }

private:
    TSmtpSettings settings_;
    std::string lastError_;
};

// Installs TSmtpMail as the mail port when the SMTP settings exist; otherwise
// the desktop's mail program stays. Answers whether it did.
bool UseSmtpMailWhenConfigured();

} // namespace velquin
