#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// How a CSV file is written.
enum class TCsvForm {
    // The gateway's result: every value in double quotes, joined by ","; a
    // quote inside a value is not doubled; Windows-1252.
    Gateway,
    // RFC 4180, as spreadsheets and most programs write it: values quoted
    // where needed, quotes in them doubled, quoted separators and line breaks.
    Rfc4180,
};

struct TCsvDialect {
    TCsvForm Form = TCsvForm::Gateway;
    char Separator = ','; // Rfc4180
    bool Utf8 = false;    // Rfc4180: the text is UTF-8 and read into Windows-1252
    // Typed values in German forms: numbers 1.234,56 (a point groups the
    // thousands, a comma starts the fraction).
    bool DecimalComma = false;

    bool operator==(const TCsvDialect&) const = default;
};

// What the user said of a file; the rest is taken from its bytes.
struct TCsvDialectChoice {
    std::optional<TCsvForm> Form;
    std::optional<char> Separator;
    std::optional<bool> Utf8;
    bool DecimalComma = false;
};

// The dialect of a file of these bytes (the whole file): the form and the
// separator from its first lines (a first line "sep=;" names the separator), the encoding from a
// byte order mark or, without one, whether all of it is valid UTF-8. A separator is one of , ; tab
// | that gives every one of the first records the same number of values, more than one. The
// gateway's form is taken when its first lines are in it and the separator is ",".
TCsvDialect ChooseDialect(std::string_view bytes, const TCsvDialectChoice& given);

// The options that read a file in the dialect: "--input csv --separator ';'".
std::string DialectOptions(const TCsvDialect& dialect);

// Whether the file's first bytes hold a NUL byte, which no text file does.
bool LooksBinary(std::string_view bytes);

// The records of an RFC 4180 file's bytes, read as Python's csv module reads
// them: a record ends at LF, CR LF or CR outside quotes; text after a closing
// quote belongs to the value; a quote inside an unquoted value is a quote.
// Blank lines are no records, nor a first line "sep=;". UTF-8 text (the dialect's Utf8) loses its
// byte order mark and is read into Windows-1252.
class TCsvRecords {
public:
    TCsvRecords(std::string_view bytes, const TCsvDialect& dialect);

    // The next record's values, valid until the next call (they are views into
    // the bytes where the file holds them as they are); false at the end.
    bool Next(std::vector<std::string_view>& values);
    // The record as the file holds it, without its line end.
    std::string_view Raw() const { return raw_; }
    // The file's line the record starts on, from 1.
    int Line() const { return line_; }
    // Characters beyond Windows-1252 so far, each read as '?'.
    std::size_t LostCharacters() const { return lost_; }
    // Whether a quoted value ran to the end of the file.
    bool Unclosed() const { return unclosed_; }

private:
    struct Piece {
        const char* data; // nullptr: at offset in scratch_
        std::size_t offset;
        std::size_t size;
    };
    void ReadValue();
    void Convert(Piece& piece);

    const char* pos_;
    const char* end_;
    char separator_;
    bool utf8_;
    std::string_view raw_;
    int line_ = 0;
    int nextLine_ = 1;
    std::size_t lost_ = 0;
    bool unclosed_ = false;
    std::string scratch_; // values that differ from the file's bytes
    std::string converting_;
    std::vector<Piece> pieces_;
};

// Every record of the file in the dialect, until each answers false: the
// gateway's form line by line as the run reads it, RFC 4180 as TCsvRecords.
// The file is opened as TTextLineReader opens it (path only names it when
// fd is given).
void ForEachCsvRecord(const std::string& path, int fd, const TCsvDialect& dialect,
                      const std::function<bool(const std::vector<std::string_view>&)>& each);

} // namespace velquin
