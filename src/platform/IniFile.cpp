/*
 * Parses INI text into lines, looks up and edits keys in them, and carries edits to disk under a
 * lock. SetText passes the current section from line to line through Parse, so every stored line
 * knows its section and lookups are simple scans in file order. Edits touch single entries of that
 * list, and Text joins it again, which is how comments and unknown lines survive. The file class
 * keeps only its settings: reads go through Read, and both write methods hand a callback to
 * Modify, which locks, reads, applies the change and replaces the file.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

// --- TIniDocument ------------------------------------------------------------

TIniDocument::Line TIniDocument::Parse(std::string text, const std::string& current) {
    // A head without a closing bracket takes the rest of its line as the name: "[Main" gives the
    // section "Main", just as "[Main]" does.
    Line line;
    std::string trimmed = Trim(text);
    if (!trimmed.empty() && trimmed[0] == '[') {
        size_t close = trimmed.find(']');
        line.head = true;
        line.section =
            Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        line.section = current;
        size_t eq = trimmed.find('=');
        // A line starting with ';' gets no key even when it contains '=', so Find and ReadSection
        // pass over it. The first '=' ends the key, so "a=b=c" has the key "a".
        if (eq != std::string::npos && trimmed[0] != ';') line.key = Trim(trimmed.substr(0, eq));
    }
    line.text = std::move(text);
    return line;
}

void TIniDocument::SetText(std::string_view text) {
    lines_.clear();
    std::string current;
    size_t pos = 0;
    // A final line without a line end still counts, and a line end at the very end adds no empty
    // line: "a\r\n\r\nb" gives "a", "" and "b".
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        Line line = Parse(std::string(text.substr(pos, end - pos)), current);
        if (line.head) current = line.section;
        lines_.push_back(std::move(line));
        pos = end;
        if (text.substr(pos, 2) == "\r\n")
            pos += 2;
        else if (pos < text.size())
            ++pos;
    }
}

std::string TIniDocument::Text() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

std::vector<TIniDocument::Line>::const_iterator TIniDocument::Find(std::string_view section,
                                                                   std::string_view key) const {
    // Where a key occurs twice, the first in file order counts. Sections of the same name act as
    // one, since only each line's section name is compared.
    std::string k = Trim(key);
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (!it->head && !it->key.empty() && SameText(it->section, section) && SameText(it->key, k))
            return it;
    return lines_.end();
}

bool TIniDocument::SectionExists(std::string_view section) const {
    for (const Line& line : lines_)
        if (line.head && SameText(line.section, section)) return true;
    return false;
}

bool TIniDocument::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key) != lines_.end();
}

std::string TIniDocument::ReadString(std::string_view section, std::string_view key,
                                     size_t maxLength) const {
    auto it = Find(section, key);
    if (it == lines_.end()) return {};
    // A line found by Find has a key and therefore an '='. Blanks are trimmed before the length is
    // cut, so they do not use up maxLength.
    std::string value = Trim(std::string_view(it->text).substr(it->text.find('=') + 1));
    if (value.size() > maxLength) value.resize(maxLength);
    return value;
}

std::vector<std::string> TIniDocument::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    for (const Line& line : lines_)
        if (!line.head && !line.key.empty() && SameText(line.section, section))
            keys.push_back(line.key);
    return keys;
}

void TIniDocument::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    std::string k = Trim(key);
    std::string text = k + "=" + std::string(value);
    auto found = Find(section, k);
    if (found != lines_.end()) {
        // Find returns a const iterator, so its position is turned into an index to reach the line
        // for writing.
        auto& line = lines_[static_cast<size_t>(found - lines_.begin())];
        line.text = std::move(text);
        line.key = k;
        return;
    }
    // After the last non-blank line of the section.
    std::optional<size_t> after;
    // With "[A]", "x=1", "" and "[B]", after ends at 1 and a new key for A goes in at 2, ahead of
    // the blank line that separates the sections.
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!SameText(lines_[i].section, section)) continue;
        if (lines_[i].head || !Trim(lines_[i].text).empty()) after = i;
    }
    Line line;
    line.section = std::string(section);
    line.key = k;
    line.text = std::move(text);
    // Lines ahead of the first head have an empty section name and can set after without any head
    // existing, hence the second test.
    if (after && SectionExists(section)) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*after + 1), std::move(line));
        return;
    }
    Line head;
    head.head = true;
    head.section = std::string(section);
    head.text = "[" + head.section + "]";
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(line));
}

bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
    auto it = Find(section, key);
    if (it == lines_.end()) return false;
    lines_.erase(it);
    return true;
}

// --- TIniFile ----------------------------------------------------------------

TIniFile::TIniFile(std::string fileName, std::optional<mode_t> createMode, size_t lineLimit)
    : fileName_(std::move(fileName)), createMode_(createMode), lineLimit_(lineLimit) {}

TIniDocument TIniFile::Read() const {
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) return {};
    if (lineLimit_ == 0) {
        std::ostringstream text;
        text << in.rdbuf();
        return TIniDocument(text.str());
    }
    // Read piece by piece, so that a huge line is refused before it is all in memory.
    std::string text;
    size_t lineStart = 0, scanned = 0, lineNumber = 1;
    std::vector<char> piece(64 * 1024);
    // scanned and lineStart carry over between pieces, so no byte is examined twice as a line end
    // and a line may span several pieces.
    for (bool end = false; !end;) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        text.append(piece.data(), static_cast<size_t>(in.gcount()));
        end = !in;
        // Line ends as TIniDocument reads them: LF, CR LF or a lone CR; a CR
        // at the end of the piece waits for the next one.
        for (; scanned < text.size(); ++scanned) {
            const char c = text[scanned];
            if (c != '\r' && c != '\n') continue;
            // The matching LF may be the first byte of the next piece; going on now would count
            // one CR LF as two line ends and make lineNumber wrong.
            if (c == '\r' && scanned + 1 == text.size() && !end) break;
            // Leaves lineStart at the overlong line, so the check after the loop sees its length
            // and throws.
            if (scanned - lineStart > lineLimit_) break;
            // A CR that ends the file makes this index equal text.size(), where std::string yields
            // a null character.
            if (c == '\r' && text[scanned + 1] == '\n') ++scanned;
            lineStart = scanned + 1;
            ++lineNumber;
        }
        // Also catches a line whose end has not been read yet, because scanned then stands at the
        // end of the text.
        if (std::min(scanned, text.size()) - lineStart > lineLimit_)
            throw Error(fmt::format("Zeile {} von {} ist länger als {} KiB; die Datei wird nicht "
                                    "gelesen"_cp1252,
                                    lineNumber, Utf8ToCp1252(fileName_), lineLimit_ / 1024));
    }
    return TIniDocument(text);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key) const {
    // Reads the whole file for one value, cut to the default length; to get several values from
    // the same state, call Read once and query the document.
    return Read().ReadString(section, key);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    return Read().ReadSection(section);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Modify([&](TIniDocument& doc) {
        doc.WriteString(section, key, value);
        // Reports a change even if the value was the same, so the file is always rewritten;
        // DeleteKey skips that when the key is missing.
        return true;
    });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Modify([&](TIniDocument& doc) { return doc.DeleteKey(section, key); });
}

void TIniFile::WriteRefused() const {
    // The error code keeps absolute from throwing its own exception; if it fails, the message
    // shows the name as given.
    std::error_code ec;
    auto full = std::filesystem::absolute(fileName_, ec).lexically_normal();
    throw Error(fmt::format("In {} kann nicht geschrieben werden",
                            Utf8ToCp1252(ec ? fileName_ : full.string())));
}

void TIniFile::Modify(const std::function<bool(TIniDocument&)>& change) {
    const mode_t baseMode = createMode_.value_or(TAtomicFile::DefaultMode());
    // The lock sits on a separate file because the commit replaces the INI file, and a lock on
    // that would stay with the replaced one. Closing the descriptor releases it on every way out,
    // exceptions included.
    Fd lock(::open((fileName_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, baseMode));
    if (lock.get() < 0) WriteRefused();
    // A signal can interrupt the wait for the lock; only other failures refuse the write.
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) WriteRefused();

    // Must come after the lock is held; a document read earlier could lack another process's
    // change and overwrite it.
    TIniDocument doc = Read();
    if (!change(doc)) return;

    // A file without any write permission is read-only, even for root.
    mode_t mode = baseMode;
    struct stat st {};
    // If stat fails the file counts as new and gets baseMode.
    if (::stat(fileName_.c_str(), &st) == 0) {
        if ((st.st_mode & 0222) == 0 || ::access(fileName_.c_str(), W_OK) != 0) WriteRefused();
        // Replacing the file would otherwise lose its permissions: one with 0640 is written back
        // with 0640 unless createMode_ is set.
        if (!createMode_) mode = st.st_mode & 07777;
    }
    TAtomicFile file(fileName_);
    if (!file.Open() || !file.Write(doc.Text()) || !file.Commit(mode)) WriteRefused();
}

} // namespace velquin
