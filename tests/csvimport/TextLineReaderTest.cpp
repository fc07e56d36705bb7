#include "csvimport/TextLineReader.h"

#include "TempDir.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <gtest/gtest.h>
#include <vector>

using namespace velquin;

namespace {

std::vector<std::string> ReadAll(const std::string& path, std::size_t bufferSize) {
    TTextLineReader reader(path, bufferSize);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.ReadLine(line))
        lines.emplace_back(line);
    EXPECT_FALSE(reader.ReadLine(line)); // stays at the end
    return lines;
}

TEST(TextLineReader, LineEndsCarriageReturnsAndCtrlZAtEveryBufferSize) {
    using L = std::vector<std::string>;
    const std::string longLine(70000, 'x');
    const struct {
        std::string bytes;
        L lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"ab\r\ncd", {"ab", "cd"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\n", {"ab"}},
        {"a\r", {"a"}},
        {"\r", {""}},
        {"a\r\r\n", {"a"}},
        {"\ra\rb\r\r", {"ab"}},
        {"a\n\x1A", {"a"}},
        {"a\x1A"
         "b\nc",
         {"a"}},
        {"\x1A\n", {}},
        {"a\n\x1A\nb\n", {"a"}},
        {"\n\x1A", {""}},
        {"a\r\x1A", {"a"}},
        {std::string("\0\xFF\t\"", 4) + "\n", {std::string("\0\xFF\t\"", 4)}},
        {longLine + "\r\n" + longLine, {longLine, longLine}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("lines.txt", c.bytes);
        for (std::size_t bufferSize : {1, 2, 3, 5, 64 * 1024})
            EXPECT_EQ(ReadAll(path, bufferSize), c.lines)
                << "bytes '" << c.bytes.substr(0, 20) << "' buffer " << bufferSize;
    }
}

TEST(TextLineReader, AFileThatCannotBeOpenedNamesFileAndReason) {
    TempDir dir;
    const struct {
        std::string path, reason;
    } cases[] = {
        {dir.File("missing.csv"), "Datei oder Verzeichnis nicht gefunden"},
        {dir.File(""), "Ist ein Verzeichnis"},
    };
    for (const auto& c : cases) {
        try {
            TTextLineReader reader(c.path, 16);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Datei " + c.path + " kann nicht geöffnet werden ("_cp1252 + c.reason + ")");
        }
    }
}

} // namespace
