/*
 * Turns cells into RTF control words and decides where each piece of output goes. While InBody is
 * set, WriteString collects text in BodyBuffer; otherwise it passes it to the base class for
 * output. Writing cells adds fonts and colours to FontTable and ColorTable and puts their
 * positions into the body as numbers. WriteFileEnd therefore writes the two tables first and
 * copies the body behind them. Column widths must arrive before BeginData, which turns them into
 * the table's cell edges.
 */
#include "export/formats/Tarvex2RTF.h"

#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Picture.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace velquin {

namespace {

// Indexed by the TAlignment value, so the order must match that enum. The first entry is empty
// because \pard already resets a paragraph to left alignment.
const char* const kAlignments[] = {"", "\\qr", "\\qc"};

[[noreturn]] void TempFileFailed() {
    throw Error("Die temporäre Datei für den RTF-Text kann nicht geschrieben werden: "_cp1252 +
                SystemErrorText(errno));
}

} // namespace

std::string TableIndex(std::vector<std::string>& List, int Base, const std::string& Text) {
    auto it = std::find(List.begin(), List.end(), Text);
    // insert may reallocate the list, so the iterator is taken from its result. Entries are only
    // appended, so numbers already written into the body stay valid. With Base 1, the first text
    // gives "1" and the second "2".
    if (it == List.end()) it = List.insert(List.end(), Text);
    return std::to_string(Base + (it - List.begin()));
}

std::string RtfStyleCodes(TFontStyles Style) {
    std::string codes;
    if (Style.Contains(fsItalic)) codes += "\\i";
    if (Style.Contains(fsBold)) codes += "\\b";
    if (Style.Contains(fsUnderline)) codes += "\\ul";
    return codes;
}

void AppendRtfText(std::string& out, std::string_view Text) {
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            // Readers drop raw line ends; a CR LF pair is one break.
            if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            // The space ends the control word and is not shown; without it, following letters
            // would be read as part of its name.
            out += "\\line ";
        } else if (static_cast<unsigned char>(c) > 127) {
            // RTF is 7-bit: readers other than word processors drop raw bytes.
            static constexpr char kHex[] = "0123456789abcdef";
            // As a signed char the value could be negative and index before kHex. Byte 0xE9 gives
            // 14 and 9, hence \'e9.
            const auto b = static_cast<unsigned char>(c);
            out += "\\'";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
}

// --- TRtfBodyBuffer ---------------------------------------------------------------------

TRtfBodyBuffer::~TRtfBodyBuffer() {
    if (file_) std::fclose(file_);
}

void TRtfBodyBuffer::Write(std::string_view bytes) {
    memory_.append(bytes);
    // The limit is checked after appending, so memory can exceed it by the size of one write.
    if (memory_.size() >= kMemoryLimit) Spill();
}

void TRtfBodyBuffer::Spill() {
    if (!file_ && !(file_ = std::tmpfile())) TempFileFailed();
    if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) TempFileFailed();
    memory_.clear();
}

void TRtfBodyBuffer::CopyTo(TStream& stream) {
    if (file_) {
        if (std::fflush(file_) != 0) TempFileFailed();
        // Switching a stdio stream from writing to reading needs a flush or a reposition; this
        // also starts the copy at the oldest bytes.
        std::rewind(file_);
        std::string chunk(1 << 20, '\0');
        std::size_t got;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), file_)) > 0)
            stream.Write(chunk.data(), got);
        if (std::ferror(file_)) TempFileFailed();
    }
    // What is still in memory is newer than everything spilled, so it goes last.
    stream.Write(memory_);
}

void TRtfBodyBuffer::Clear() {
    memory_.clear();
    if (file_) std::fclose(file_);
    // Keeps the destructor from closing the file again and makes the next spill open a fresh one.
    file_ = nullptr;
}

// --- TTarvexToRTF ---------------------------------------------------------------------

TTarvexToRTF::TTarvexToRTF() {
    SetTableType(etRTF);
}

void TTarvexToRTF::WriteString(std::string_view Text) {
    if (InBody)
        BodyBuffer.Write(Text);
    else
        TTarvexToCellFile::WriteString(Text);
}

void TTarvexToRTF::WriteFileBegin() {
    FontTable.clear();
    ColorTable.clear();
    BodyBuffer.Clear();
    // The opening line must precede the font table, so it bypasses the body; the info and page
    // header groups below belong after the tables and go into it.
    InBody = false;
    WriteString("{\\rtf1\\ansi\\ansicpg" + std::to_string(TextCodePage()) + "\\uc1\r\n");
    InBody = true;
    std::string generator;
    AppendRtfText(generator, KeyGenerator);
    WriteString("{\\info{\\operator " + generator + "}}\r\n");
    WriteString("{\\header \\pard\\plain {" + generator + " \\par }}\r\n");
}

void TTarvexToRTF::WriteTable(std::string line, const std::vector<std::string>& entries) {
    for (const auto& entry : entries) {
        // Wraps between entries so that none is split; an entry too long to fit gets a line of its
        // own.
        if (line.size() + entry.size() < 255) {
            line += entry;
        } else {
            WriteString(line + "\r\n");
            line = entry;
        }
    }
    WriteString(line + "}\r\n");
}

void TTarvexToRTF::WriteFileEnd() {
    InBody = true;
    // Closes the group opened by "{\rtf1". It goes into the body so that it lands behind the
    // tables.
    WriteString("\\par}");
    InBody = false;
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < FontTable.size(); ++i)
        entries.push_back("{\\f" + std::to_string(i) + " " + FontTable[i] + "}");
    WriteTable("{\\fonttbl", entries);
    entries.clear();
    for (const auto& value : ColorTable) {
        // The low byte is red: the entry "255" becomes \red255\green0\blue0;.
        const auto rgb = static_cast<TColor>(std::stoul(value));
        entries.push_back(fmt::format("\\red{}\\green{}\\blue{};", GetRValue(rgb), GetGValue(rgb),
                                      GetBValue(rgb)));
    }
    // The semicolon after \colortbl leaves entry 0 as the reader's default colour, which is why
    // cells number colours from 1.
    WriteTable("{\\colortbl;", entries);
    BodyBuffer.CopyTo(*OutputStream);
    BodyBuffer.Clear();
    FontTable.clear();
    ColorTable.clear();
}

void TTarvexToRTF::WriteDimensions(int /*RowCount*/, int ColCount) {
    ColumnWidths.assign(static_cast<std::size_t>(std::max(ColCount, 0)), 0);
}

void TTarvexToRTF::WriteColumnInfo(int Index, int Width) {
    // at() throws for an index outside the count given to WriteDimensions, which has to run first.
    ColumnWidths.at(static_cast<std::size_t>(Index)) = Width * 13;
}

void TTarvexToRTF::BeginData() {
    InBody = true;
    std::string text = "\\par\r\n\\trowd\\trql\\trgaph0\\trleft36\r\n";
    int x = 36;
    for (int width : ColumnWidths) {
        // \cellx takes the right edge of a cell, not its width, so the widths add up. Two columns
        // of Width 10 are stored as 130 each and end at 36 + 2610 = 2646 and 5256.
        x += width * 20 + 10;
        text += "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth \\cellx" +
                std::to_string(x) + "\r\n";
    }
    WriteString(text);
}

void TTarvexToRTF::EndData() {
    InBody = true;
    // Resets the paragraph properties so that following text no longer counts as part of the
    // table.
    WriteString("\\pard\r\n");
}

void TTarvexToRTF::EndRow(bool) {
    InBody = true;
    WriteString(InDataSection ? "\\row\r\n" : " \\par\r\n");
}

void TTarvexToRTF::WritePicture(TField* Field) {
    const TMetafilePicture m = PlaceableMetafile(LoadPictureFromBlob(Field->RawText()));
    const auto goal = [&](int hundredthsOfMm) {
        return static_cast<long long>(std::trunc(hundredthsOfMm * 0.0393701 * m.Inch));
    };
    WriteString(fmt::format("{{\\pict\\wmetafile8\\picw{}\\pich{}\\picwgoal{}\\pichgoal{}\r\n"
                            "\\bin{} ",
                            m.MMWidth, m.MMHeight, goal(m.MMWidth), goal(m.MMHeight),
                            m.Bytes.size() - 22));
    // \bin announces the exact number of raw bytes that follow, so this must match the count
    // above. The 22 bytes left out are the placeable header, which RTF pictures do not carry.
    WriteString(std::string_view(m.Bytes).substr(22));
    WriteString("}\\cell");
}

void TTarvexToRTF::WriteCell(TField* Field, TCellType /*CellType*/, int /*ARow*/, int /*ACol*/,
                             const std::string& Text, TAlignment Alignment, TFont* Font,
                             TColor Color) {
    InBody = true;
    cell_.clear();
    // Outside the data section the text is a plain paragraph, ended by EndRow with \par instead of
    // \row.
    if (!InDataSection) {
        AppendRtfText(cell_, Text);
        WriteString(cell_);
        return;
    }
    if (HoldsPicture(Field)) {
        WritePicture(Field);
        return;
    }
    cell_ = "\\pard\\intbl\\li30\\ri30";
    cell_ += kAlignments[Alignment];
    // The group confines font and colours to this cell.
    cell_ += '{';
    if (Font) {
        // \fs counts half points: size 10 gives \fs20.
        cell_ += "\\f" + TableIndex(FontTable, 0, Font->Name) + "\\fs" +
                 std::to_string(2 * Font->Size) + RtfStyleCodes(Font->Style);
    }
    const TColor background = ColorToRGB(Color);
    if (background != clWhite)
        cell_ += "\\highlight" + TableIndex(ColorTable, 1, std::to_string(background));
    if (Font) {
        const TColor foreground = ColorToRGB(Font->Color);
        if (foreground != clWhite)
            cell_ += "\\cf" + TableIndex(ColorTable, 1, std::to_string(foreground));
    }
    // Ends a preceding control word; otherwise the text "12" after \cf1 would read as \cf112.
    cell_ += ' ';
    AppendRtfText(cell_, Text);
    cell_ += "}\\cell";
    WriteString(cell_);
}

} // namespace velquin
