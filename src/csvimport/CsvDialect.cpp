/*
 * Finds out how a CSV file is written and reads its records that way. ChooseDialect settles
 * separator, form and encoding in this order, each from the caller's choice if given, else from
 * the bytes. Separators are tried out with TCsvRecords, the same reader that later delivers the
 * records. It hands out views into the caller's bytes or into its own buffer, so the bytes must
 * outlive it and a record's values end with the next call. ForEachCsvRecord uses it for RFC 4180
 * files and splits the gateway's line by line.
 */
#include "csvimport/CsvDialect.h"

#include "csvimport/ByteSearch.h"
#include "csvimport/PgCSV.h"
#include "csvimport/TextLineReader.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace velquin {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kGatewaySeparator = "\",\"";
// The first lines a dialect is judged by.
constexpr int kSampleLines = 100;
constexpr std::size_t kSampleBytes = 256 * 1024;

// The file's first lines, whole: up to the end of a line.
std::string_view Sample(std::string_view bytes) {
    std::size_t end = 0;
    for (int line = 0; line < kSampleLines && end < bytes.size(); ++line) {
        const std::size_t lf = bytes.find('\n', end);
        if (lf == std::string_view::npos || lf >= kSampleBytes) {
            // A first line with no end within the limit is cut there, so that there is something
            // to judge by; a later unfinished line is left out.
            if (line == 0) end = std::min(bytes.size(), kSampleBytes);
            break;
        }
        end = lf + 1;
    }
    return bytes.substr(0, end);
}

// How well a separator splits the sample: the number of values most records
// have, and how many records have it.
struct Fit {
    std::size_t values = 0;
    int share = 0; // records with that number of values, of 1000
};

// Reads the sample as RFC 4180, so a separator inside quotes does not split. UTF-8 stays off:
// counting values needs no conversion.
Fit FitOf(std::string_view sample, char separator) {
    TCsvDialect dialect{TCsvForm::Rfc4180, separator, false, false};
    TCsvRecords records(sample, dialect);
    std::map<std::size_t, int> counts;
    std::vector<std::string_view> values;
    int total = 0;
    while (records.Next(values)) {
        ++counts[values.size()];
        ++total;
    }
    Fit fit;
    int most = 0;
    // The map runs from small to large counts, so with >= a tie goes to the larger one: five
    // records of 1 value and five of 3 give values 3, share 500.
    for (const auto& [count, records] : counts)
        if (records >= most) {
            most = records;
            fit.values = count;
        }
    fit.share = total ? most * 1000 / total : 0;
    return fit;
}

char DetectSeparator(std::string_view sample, bool decimalComma) {
    // Decimal commas make "," split numbers: then ";" comes first.
    std::string order = ",;\t|";
    if (decimalComma) std::swap(order[0], order[1]);
    char best = ',';
    Fit bestFit;
    for (const char separator : order) {
        const Fit fit = FitOf(sample, separator);
        if (fit.values < 2) continue;
        // The larger share wins, then the larger number of values. Only if both are equal does the
        // order above decide: "a,b;c" splits in two either way, so "," wins, or ";" with decimal
        // commas.
        if (fit.share > bestFit.share ||
            (fit.share == bestFit.share && fit.values > bestFit.values)) {
            best = separator;
            bestFit = fit;
        }
    }
    return best;
}

// Whether every line of the sample is in the gateway's form: in quotes, one
// line each. Quotes inside its values are not doubled, so values whose quotes
// all come in pairs (and some do) are RFC 4180's escapes instead.
bool InGatewayForm(std::string_view sample) {
    bool doubled = false, lone = false;
    while (!sample.empty()) {
        const std::size_t lf = sample.find('\n');
        std::string_view line = sample.substr(0, lf);
        // Without the check for npos, lf + 1 would wrap to 0 and the loop would start over on the
        // same line forever.
        sample = lf == std::string_view::npos ? std::string_view() : sample.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // The gateway ends its lines with CR LF and writes no other CR.
        if (line.size() < 2 || line.front() != '"' || line.back() != '"' ||
            line.find('\r') != std::string_view::npos)
            return false;
        std::string_view inner = line.substr(1, line.size() - 2);
        for (;;) {
            const std::size_t end = inner.find(kGatewaySeparator);
            const std::string_view value = inner.substr(0, end);
            for (std::size_t at = 0; (at = value.find('"', at)) != std::string_view::npos;) {
                // The look-ahead stays inside the value, so a quote at its end is not paired with
                // the one that opens the separator.
                const bool pair = at + 1 < value.size() && value[at + 1] == '"';
                (pair ? doubled : lone) = true;
                at += pair ? 2 : 1;
            }
            if (end == std::string_view::npos) break;
            inner.remove_prefix(end + kGatewaySeparator.size());
        }
    }
    // "a ""b"" c" has only pairs and is RFC 4180; "a "b" c" has lone quotes and is the gateway's.
    // No inner quotes at all count as the gateway's too.
    return !doubled || lone;
}

// The separator a first line "sep=;" names, which files made for a
// spreadsheet may start with; 0 for none.
char NamedSeparator(std::string_view bytes) {
    if (bytes.size() < 5 || !bytes.starts_with("sep=")) return 0;
    const std::string_view end = bytes.substr(5, 1);
    // The name must fill the line: "sep=;" gives ';', while "sep=;x" gives 0 and is read as data.
    return end.empty() || end == "\n" || end == "\r" ? bytes[4] : 0;
}

} // namespace

TCsvDialect ChooseDialect(std::string_view bytes, const TCsvDialectChoice& given) {
    TCsvDialect dialect;
    dialect.DecimalComma = given.DecimalComma;
    const std::string_view sample = Sample(bytes);
    const char named = NamedSeparator(
        bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes);
    // The caller's choice comes before the file's own "sep=" line, and that before the guess.
    dialect.Separator = given.Separator ? *given.Separator
                        : named         ? named
                                        : DetectSeparator(sample, given.DecimalComma);
    dialect.Form = given.Form                                          ? *given.Form
                   : dialect.Separator == ',' && InGatewayForm(sample) ? TCsvForm::Gateway
                                                                       : TCsvForm::Rfc4180;
    // The gateway's file is read byte for byte.
    if (dialect.Form == TCsvForm::Gateway) {
        // A caller who asks for the gateway's form may have given another separator; that form has
        // just this one.
        dialect.Separator = ',';
        return dialect;
    }
    // The whole file is tested, not the sample, as the first byte that is not ASCII may come late.
    dialect.Utf8 = given.Utf8 ? *given.Utf8 : bytes.starts_with(kByteOrderMark) || IsUtf8(bytes);
    return dialect;
}

std::string DialectOptions(const TCsvDialect& dialect) {
    if (dialect.Form == TCsvForm::Gateway) return "--input gateway";
    const std::string separator =
        dialect.Separator == '\t' ? "tab" : std::string("'") + dialect.Separator + "'";
    // The quotes keep a shell from taking ';' or '|' as its own sign.
    return "--input csv --separator " + separator;
}

bool LooksBinary(std::string_view bytes) {
    // UTF-16 text counts as binary too, since its ASCII characters carry a zero byte.
    return bytes.substr(0, kSampleBytes).find('\0') != std::string_view::npos;
}

// --- RFC 4180 records ---------------------------------------------------------

TCsvRecords::TCsvRecords(std::string_view bytes, const TCsvDialect& dialect)
    : separator_(dialect.Separator), utf8_(dialect.Utf8) {
    // When not read as UTF-8 the mark stays in the first value; the search for "sep=" below skips
    // it in either case.
    if (utf8_ && bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    pos_ = bytes.data();
    end_ = bytes.data() + bytes.size();
    // A first line "sep=;" only names the separator.
    const std::string_view rest =
        bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes;
    if (NamedSeparator(rest)) {
        pos_ = rest.data() + 5;
        if (pos_ != end_ && *pos_ == '\r') ++pos_;
        if (pos_ != end_ && *pos_ == '\n') ++pos_;
        nextLine_ = 2;
    }
}

// A piece is either a view of the source (data set) or an offset into scratch_ (data null). It is
// an offset because scratch_ may move as later values are added. The piece must be the last one in
// scratch_, as its old text is cut off the end.
void TCsvRecords::Convert(Piece& piece) {
    const char* data = piece.data ? piece.data : scratch_.data() + piece.offset;
    // ASCII is the same in UTF-8 and CP1252, so such a value stays where it is, without a copy.
    if (!AnyHighByte(data, data + piece.size)) return;
    std::string_view text(data, piece.size);
    if (!piece.data) {
        // The value lies in scratch_, which the conversion appends to.
        converting_.assign(text);
        text = converting_;
        scratch_.resize(piece.offset);
    }
    piece = {nullptr, scratch_.size(), 0};
    lost_ += AppendUtf8AsCp1252(text, scratch_);
    piece.size = scratch_.size() - piece.offset;
}

// Adds one value to pieces_ and leaves pos_ at a separator, a line end or the end of the data,
// which Next relies on.
void TCsvRecords::ReadValue() {
    const char sep = separator_;
    if (pos_ == end_ || *pos_ != '"') {
        // Three different bytes end an unquoted value, so sep fills the fourth place; a quote
        // inside is ordinary text. At the end of the data this gives an empty value, so "a," has
        // two.
        const char* stop = FindAnyOfFour(pos_, end_, sep, '\n', '\r', sep);
        pieces_.push_back({pos_, 0, static_cast<std::size_t>(stop - pos_)});
        pos_ = stop;
        if (utf8_) Convert(pieces_.back());
        return;
    }
    const char* const open = ++pos_;
    Piece piece{open, 0, 0};
    // Moves the value into scratch_ once it no longer matches the source: for "a""b" the first
    // call adds a" and the second b, giving a"b.
    const auto copy = [&](const char* from, const char* to) {
        if (piece.data) {
            piece = {nullptr, scratch_.size(), 0};
            scratch_.append(open, static_cast<std::size_t>(from - open));
        }
        scratch_.append(from, static_cast<std::size_t>(to - from));
    };
    for (;;) {
        const char* quote = FindByte(pos_, end_, '"');
        if (quote == end_) {
            // A quote that is never closed takes the rest of the data as its value.
            unclosed_ = true;
            if (piece.data)
                piece.size = static_cast<std::size_t>(end_ - open);
            else
                copy(pos_, end_);
            pos_ = end_;
            break;
        }
        if (quote + 1 < end_ && quote[1] == '"') {
            // A doubled quote: the value keeps one.
            copy(pos_, quote + 1);
            pos_ = quote + 2;
            continue;
        }
        if (piece.data)
            piece.size = static_cast<std::size_t>(quote - open);
        else
            copy(pos_, quote);
        pos_ = quote + 1;
        break;
    }
    // Line ends inside the quotes belong to the value, and Next does not see them, so they are
    // counted here.
    for (const char* p = open; (p = FindByte(p, pos_, '\n')) != pos_; ++p)
        ++nextLine_;
    if (pos_ != end_ && *pos_ != sep && *pos_ != '\n' && *pos_ != '\r') {
        // Text after the closing quote, as in "a"b.
        const char* stop = FindAnyOfFour(pos_, end_, sep, '\n', '\r', sep);
        // The closing quote lies between the two parts in the source, so they can only be joined
        // in scratch_: "a"b becomes ab.
        if (piece.data) {
            const std::size_t quoted = piece.size;
            piece = {nullptr, scratch_.size(), 0};
            scratch_.append(open, quoted);
        }
        scratch_.append(pos_, static_cast<std::size_t>(stop - pos_));
        pos_ = stop;
    }
    if (!piece.data) piece.size = scratch_.size() - piece.offset;
    pieces_.push_back(piece);
    if (utf8_) Convert(pieces_.back());
}

// Reads one record, false at the end of the data. scratch_ is cleared for each record, which ends
// the views given out before.
bool TCsvRecords::Next(std::vector<std::string_view>& values) {
    values.clear();
    // Blank lines hold no record.
    while (pos_ != end_ && (*pos_ == '\n' || *pos_ == '\r')) {
        if (*pos_ == '\r' && pos_ + 1 != end_ && pos_[1] == '\n') ++pos_;
        ++pos_;
        ++nextLine_;
    }
    if (pos_ == end_) return false;
    const char* const start = pos_;
    // A record can span several lines; line_ keeps the one it starts on.
    line_ = nextLine_;
    scratch_.clear();
    pieces_.clear();
    for (;;) {
        ReadValue();
        if (pos_ == end_ || *pos_ != separator_) break;
        ++pos_;
    }
    // The record as it stands in the source, with its quotes, unconverted and without its line
    // end.
    raw_ = std::string_view(start, static_cast<std::size_t>(pos_ - start));
    if (pos_ != end_) {
        if (*pos_ == '\r' && pos_ + 1 != end_ && pos_[1] == '\n') ++pos_;
        ++pos_;
        ++nextLine_;
    }
    values.reserve(pieces_.size());
    // The views are made only now that scratch_ no longer grows; made earlier they could point to
    // memory it has left.
    for (const Piece& piece : pieces_)
        values.emplace_back(piece.data ? piece.data : scratch_.data() + piece.offset, piece.size);
    return true;
}

void ForEachCsvRecord(const std::string& path, int fd, const TCsvDialect& dialect,
                      const std::function<bool(const std::vector<std::string_view>&)>& each) {
    TTextLineReader file(path, 64 * 1024, fd);
    std::vector<std::string_view> values;
    if (dialect.Form == TCsvForm::Rfc4180) {
        // A quoted value may hold line ends, so this form is not read by lines. The bytes are
        // declared before the reader, which keeps pointers into them.
        const TStableBytes bytes = file.ReadAll();
        TCsvRecords records(bytes.bytes, dialect);
        while (records.Next(values))
            if (!each(values)) return;
        return;
    }
    const TPgCSV gateway; // the run's reading: "a","b"
    std::string_view line;
    while (file.ReadLine(line)) {
        gateway.SplitLine(line, TPgCSV::CountItems(line, kGatewaySeparator), values);
        if (!each(values)) return;
    }
}

} // namespace velquin
