/*
 * Supplies test data for the document writers and takes their output apart. TestPicture computes
 * one fixed pattern and TestPng encodes a 3 x 2 piece of it, so a test can work out the expected
 * pixels instead of storing them. The text helpers search the written bytes as they are, and the
 * quoting helpers prepare text for comparison with JSON and for a shell command line.
 */
#include "DocumentSupport.h"

#include "platform/CodePage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>

namespace velquin::test {

void FillPictureTable(TClientDataSet& table, const std::vector<std::string>& pictures) {
    table.FieldDefs.Clear();
    table.FieldDefs.Add("NAME", ftString, 10);
    table.FieldDefs.Add("PIC", ftGraphic);
    table.CreateDataSet();
    int n = 0;
    for (const auto& picture : pictures) {
        table.Append();
        table.Fields(0).SetAsString("row" + std::to_string(++n));
        if (!picture.empty()) table.Fields(1).SetAsString(picture);
        table.Post();
    }
    table.First();
}

TBitmap24 TestPicture(int width, int height) {
    TBitmap24 p;
    p.Width = width;
    p.Height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Three bytes a pixel, top row first, without padding. Pixel (1,0) is 40, 0, 190, or
            // 28 00 BE in hex; at x = 7 the first byte wraps, 280 becoming 24.
            p.Pixels.push_back(static_cast<std::uint8_t>(40 * x));
            p.Pixels.push_back(static_cast<std::uint8_t>(60 * y));
            p.Pixels.push_back(static_cast<std::uint8_t>(200 - 10 * (x + y)));
        }
    return p;
}

std::string TestPng() {
    const TBitmap24 p = TestPicture(3, 2);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer the call just reports the size needed. The row stride 0 means rows packed
    // without gaps, as TestPicture builds them.
    png_image_write_to_memory(&image, nullptr, &size, 0, p.Pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, p.Pixels.data(), 0, nullptr))
        ADD_FAILURE() << image.message;
    bytes.resize(size);
    return bytes;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        // Steps over the CR LF. After the last line this passes the end, so a closing CR LF yields
        // no empty line.
        at = end + 2;
    }
    return lines;
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

int RunCommand(const std::string& command, std::string* out) {
    ShellResult r = RunShell(command);
    if (out) *out += r.out;
    return r.exitCode;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : Cp1252ToUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Tested as unsigned, since a UTF-8 byte from 0x80 up can be a negative char and would
            // pass for a control character.
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<int>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // A quote can't stand inside single quotes, so it closes them, adds an escaped one and
        // opens them again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace velquin::test
