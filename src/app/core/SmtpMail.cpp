/*
 * Sends mail over SMTP with libcurl and can test the login without sending. SendSmtpMail and
 * TSmtpMail::Send both go through Transfer, which checks the addresses and subject, configures the
 * handle with Connection, builds envelope, headers and MIME parts, and performs the transfer;
 * CheckSmtpLogin shares Connection. Trace keeps the server's latest reply for Reason to quote.
 * libcurl holds only pointers to the recipient list, the header list and the MIME tree, so these
 * must live until Perform returns.
 */
#include "app/core/SmtpMail.h"

#include "app/core/Curl.h"
#include "app/core/Settings.h"
#include "export/formats/TarvexMIME.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fmt/format.h>
#include <memory>

namespace velquin {

namespace {

struct TSlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistFree>;

struct TMimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

void Append(TSlist& list, const std::string& line) {
    // On failure the old list is untouched and still owned by the caller's pointer. On success the
    // result is the head, usually the same pointer as before, so it is released before the reset;
    // resetting directly would free the list just extended.
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw Error("Zu wenig Speicher");
    list.release();
    list.reset(next);
}

// The server's latest reply; what the client sends (the login) is never kept.
int Trace(CURL*, curl_infotype type, char* data, size_t size, void* p) {
    if (type != CURLINFO_HEADER_IN) return 0;
    // The buffer has no terminating NUL, so size bounds it. A blank line does not replace the
    // reply kept so far.
    std::string line = Trim(std::string_view(data, size));
    if (!line.empty()) *static_cast<std::string*>(p) = std::move(line);
    return 0;
}

// "smtps://" for the implicit-TLS port 465 and wherever the setting says so,
// else "smtp://", where STARTTLS is required.
std::string ServerUrl(const std::string& server) {
    if (server.starts_with("smtp://") || server.starts_with("smtps://")) return server;
    return (server.ends_with(":465") ? "smtps://" : "smtp://") + server;
}

// The address of "Name <address>" or of a bare address; none when the
// brackets do not close or more follows them.
std::optional<std::string> AddressOf(std::string_view text) {
    const auto open = text.find('<');
    // Without "<" the whole text is the address; a stray ">" in it is left for IsMailAddress to
    // refuse.
    if (open == std::string_view::npos) return Trim(text);
    const auto close = text.find('>', open);
    if (close == std::string_view::npos || !Trim(text.substr(close + 1)).empty() ||
        text.substr(0, open).find('>') != std::string_view::npos)
        return std::nullopt;
    // For "Ann <a@b>", open is 4 and close is 8, so three characters from position 5 give "a@b".
    // Spaces inside the brackets are kept and make the address invalid.
    return std::string(text.substr(open + 1, close - open - 1));
}

bool AsciiAlnum(unsigned char c) {
    // The range test comes first so that the locale cannot turn a byte above 0x7F into a letter.
    return c < 0x80 && std::isalnum(c);
}

// local@domain: the local part a dot-atom, the domain dot-separated labels of
// letters, digits and hyphens, where a letter may be any non-ASCII one (a
// domain in another script), or an address literal in brackets.
bool IsMailAddress(std::string_view address) {
    // Splitting at the last "@" leaves any earlier one in the local part, where the character set
    // refuses it: "a@b@c" fails.
    const auto at = address.rfind('@');
    if (at == std::string_view::npos) return false;
    const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    auto dotted = [](std::string_view text, auto allowed) {
        if (text.empty() || text.front() == '.' || text.back() == '.' ||
            text.find("..") != std::string_view::npos)
            return false;
        return std::all_of(text.begin(), text.end(), [&](char c) {
            return c == '.' || allowed(static_cast<unsigned char>(c));
        });
    };
    const bool localOk = dotted(local, [](unsigned char c) {
        return AsciiAlnum(c) ||
               std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
                   std::string_view::npos;
    });
    // The literal is tested by its characters, not parsed as an address. An empty "[]" falls
    // through to the label test, which refuses the brackets.
    if (domain.size() > 2 && domain.front() == '[' && domain.back() == ']')
        return localOk &&
               domain.substr(1, domain.size() - 2)
                       .find_first_not_of("0123456789abcdefABCDEFIPv.:") == std::string_view::npos;
    return localOk &&
           dotted(domain, [](unsigned char c) { return AsciiAlnum(c) || c == '-' || c >= 0x80; });
}

// The envelope's form of an address: in angle brackets, as UTF-8.
std::string Envelope(const std::string& address) {
    // Transfer runs CheckMailAddress on sender and recipients beforehand, so the empty fallback is
    // not reached from there. A display name is dropped here and appears only in the headers.
    return "<" + Cp1252ToUtf8(AddressOf(address).value_or(std::string())) + ">";
}

// A header text: ASCII as it stands, anything else as UTF-8 in base64 words.
std::string HeaderText(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return "=?UTF-8?B?" + Base64Encode(Cp1252ToUtf8(text)) + "?=";
    return text;
}

std::string DateHeader() {
    // The mail format wants English names, so they come from tables rather than from the locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    // The offset in minutes is printed as sign, hours and minutes. The sign is written separately
    // and the parts use the absolute value: -12600 seconds is -210 minutes and gives "-0330",
    // while -30 minutes would lose its sign in an hour count of 0.
    const long offset = t.tm_gmtoff / 60;
    return fmt::format("Date: {}, {:02} {} {} {:02}:{:02}:{:02} {}{:02}{:02}", days[t.tm_wday], t.tm_mday,
                       months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                       offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
}

std::string Reason(CURLcode rc, const TSmtpSettings& s, const TSmtpMessage& m,
                   const std::string& reply, const char* detail) {
    const std::string server = reply.empty() ? std::string() : " (" + reply + ")";
    // The detail text must not be null; when it is empty, libcurl's general text for the code is
    // used.
    const std::string why = *detail ? detail : curl_easy_strerror(rc);
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        return "Anmeldung am SMTP-Server abgelehnt" + server;
    case CURLE_USE_SSL_FAILED:
        return "Der SMTP-Server bietet keine verschlüsselte Verbindung (STARTTLS) an"_cp1252;
    case CURLE_PEER_FAILED_VERIFICATION:
        return "Das Zertifikat des SMTP-Servers ist nicht vertrauenswürdig ("_cp1252 + why + ")";
    case CURLE_SSL_CONNECT_ERROR:
        return "Die verschlüsselte Verbindung zum SMTP-Server kam nicht zustande ("_cp1252 + why +
               ")";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "SMTP-Server " + s.Server + " nicht gefunden";
    case CURLE_COULDNT_CONNECT:
        return "Verbindung zum SMTP-Server " + s.Server + " abgelehnt";
    case CURLE_OPERATION_TIMEDOUT:
        return "Zeitüberschreitung der SMTP-Verbindung"_cp1252;
    case CURLE_SEND_ERROR:
        return "Der SMTP-Server hat die Mail abgelehnt" + server;
    // The result code does not tell which file failed, so every attachment is listed.
    case CURLE_READ_ERROR: {
        std::string files;
        for (const TMailAttachment& a : m.Attachments)
            files += (files.empty() ? "" : ", ") + a.File;
        return "Die Datei " + files + " kann nicht gelesen werden";
    }
    default:
        return why + server;
    }
}

// The server, its TLS and login and the time limits (libcurl copies the
// texts); the server's replies go to reply.
void Connection(TCurl& curl, const TSmtpSettings& s, std::string& reply) {
    curl.Set(CURLOPT_URL, ServerUrl(s.Server).c_str());
    curl.Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!s.CaFile.empty()) curl.Set(CURLOPT_CAINFO, s.CaFile.c_str());
    // Logins go out as UTF-8, the way SMTP servers compare them.
    if (!s.User.empty()) {
        curl.Set(CURLOPT_USERNAME, Cp1252ToUtf8(s.User).c_str());
        curl.Set(CURLOPT_PASSWORD, Cp1252ToUtf8(s.Password).c_str());
    }
    curl.Set(CURLOPT_CONNECTTIMEOUT, 30L);
    // There is no limit on the total time: a large attachment may take as long as it needs, but
    // less than one byte per second over 120 seconds ends the transfer.
    curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.Set(CURLOPT_LOW_SPEED_TIME, 120L);
    curl.Set(CURLOPT_DEBUGFUNCTION, Trace);
    curl.Set(CURLOPT_DEBUGDATA, &reply);
    // libcurl calls the debug function only in verbose mode, so without this no reply would reach
    // Trace.
    curl.Set(CURLOPT_VERBOSE, 1L);
}

// Sends the message; 0, or the libcurl result (1 for a message that lacks
// sender or recipient or whose header or addresses are refused) with the reason.
int Transfer(const TSmtpSettings& s, const TSmtpMessage& m, std::string& reason) {
    if (s.From.empty()) {
        reason = "Die Einstellung smtp_from (Absender) fehlt";
        return 1;
    }
    if (m.To.empty()) {
        reason = "Kein Empfänger angegeben"_cp1252;
        return 1;
    }
    // Only an Error from these checks becomes a return value; one raised later, such as Append's
    // when memory runs out, passes on to the caller.
    try {
        CheckMailAddress("Der Absender (smtp_from)", s.From);
        for (const std::string& to : m.To)
            CheckMailAddress("Der Empfänger"_cp1252, to);
        CheckMailText("Der Betreff", m.Subject);
    } catch (const Error& e) {
        reason = e.what();
        return 1;
    }
    TCurl curl;
    std::string reply;
    Connection(curl, s, reply);

    const std::string from = Envelope(s.From);
    curl.Set(CURLOPT_MAIL_FROM, from.c_str());
    TSlist recipients, headers;
    std::string toHeader;
    for (const std::string& to : m.To) {
        Append(recipients, Envelope(to));
        toHeader += (toHeader.empty() ? "" : ", ") + to;
    }
    // Set after the loop because the list has no head until the first Append. The same order holds
    // for the headers below.
    curl.Set(CURLOPT_MAIL_RCPT, recipients.get());
    Append(headers, DateHeader());
    Append(headers, "From: " + HeaderText(s.From));
    Append(headers, "To: " + HeaderText(toHeader));
    Append(headers, "Subject: " + HeaderText(m.Subject));
    curl.Set(CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, TMimeFree> mime(curl_mime_init(curl.get()));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    const std::string body = Cp1252ToUtf8(m.Body);
    // libcurl copies the body, and the explicit size keeps a NUL in it from ending the text.
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const TMailAttachment& a : m.Attachments) {
        curl_mimepart* file = curl_mime_addpart(mime.get());
        curl_mime_filedata(file, a.File.c_str());
        // Must follow curl_mime_filedata, which sets the file's own base name; an empty Name
        // leaves that one in place.
        if (!a.Name.empty()) curl_mime_filename(file, a.Name.c_str());
        curl_mime_type(file, "application/octet-stream");
        curl_mime_encoder(file, "base64");
    }
    curl.Set(CURLOPT_MIMEPOST, mime.get());

    const CURLcode rc = curl.Perform();
    if (rc != CURLE_OK) reason = Reason(rc, s, m, reply, curl.Detail());
    return rc;
}

} // namespace

std::optional<TSmtpSettings> ReadSmtpSettings() {
    TSmtpSettings s;
    s.Server = ReadSetting(SettingsKey, "smtp_server");
    // Leaving here skips the other reads, so a password that cannot be opened raises nothing while
    // no server is set.
    if (s.Server.empty()) return std::nullopt;
    s.User = ReadSetting(SettingsKey, "smtp_user");
    s.Password = ReadSetting(SettingsKey, "smtp_pass");
    s.From = ReadSetting(SettingsKey, "smtp_from");
    s.CaFile = ReadSetting(SettingsKey, "smtp_ca_file");
    return s;
}

std::vector<std::string> SplitAddresses(const std::string& list) {
    std::vector<std::string> out;
    size_t pos = 0;
    // "a@x, b@y" has length 8: the comma at 3 yields "a@x", then the end serves as the comma and
    // yields "b@y", and pos 9 stops the loop. After a trailing comma the last piece is empty and
    // is dropped.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        if (std::string one = Trim(list.substr(pos, comma - pos)); !one.empty())
            out.push_back(std::move(one));
        pos = comma + 1;
    }
    return out;
}

void CheckMailText(std::string_view what, std::string_view text) {
    // The length is given because a view made from the literal alone would end before the NUL and
    // never look for it.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw Error(
            fmt::format("{} enthält einen Zeilenumbruch oder ein NUL-Zeichen"_cp1252, what));
}

void CheckMailAddress(std::string_view what, std::string_view address) {
    // The whole text is checked first, since AddressOf discards the display name and a line break
    // there would otherwise go unnoticed.
    CheckMailText(what, address);
    const std::optional<std::string> bare = AddressOf(address);
    if (!bare || !IsMailAddress(*bare))
        throw Error(fmt::format("{} \"{}\" ist keine E-Mail-Adresse (Form: name@domain)"_cp1252,
                                what, address));
}

void SendSmtpMail(const TSmtpSettings& settings, const TSmtpMessage& message) {
    std::string reason;
    if (Transfer(settings, message, reason) != 0)
        throw Error("E-Mail nicht gesendet: " + reason);
}

int TSmtpMail::Send(const TMailMessage& message) {
    TSmtpMessage m{SplitAddresses(message.Recipient), message.Subject, message.Body, {}};
    if (message.Attachment) m.Attachments.push_back({*message.Attachment, {}});
    // Transfer writes the reason only on failure, so an earlier one has to be cleared here.
    lastError_.clear();
    return Transfer(settings_, m, lastError_);
}

bool UseSmtpMailWhenConfigured() {
    std::optional<TSmtpSettings> settings = ReadSmtpSettings();
    if (settings) SetMail(std::make_shared<TSmtpMail>(std::move(*settings)));
    // Still true after the move above, which empties the settings inside but not the optional
    // itself.
    return settings.has_value();
}

void CheckSmtpLogin(const TSmtpSettings& settings) {
    TCurl curl;
    std::string reply;
    Connection(curl, settings, reply);
    curl.Set(CURLOPT_CONNECT_ONLY, 1L); // greeting, TLS and login, no mail
    // The message is needed only to name attachments after a read error, so an empty one does
    // here.
    if (const CURLcode rc = curl.Perform(); rc != CURLE_OK)
        throw Error(Reason(rc, settings, {}, reply, curl.Detail()));
}

} // namespace velquin
