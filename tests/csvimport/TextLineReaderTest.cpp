/*
 * Checks how a text file is cut into lines, whether its bytes are mapped or come through a buffer.
 * ReadAll drains a reader and can count the lines that do not lie in the mapping. The same
 * contents go through a regular file and, at several buffer sizes, through a named pipe, and must
 * give the same lines. Further tests cover which lines are copied and the message for a path that
 * cannot be opened.
 */
#include "csvimport/TextLineReader.h"

#include "PipeFeed.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <gtest/gtest.h>
#include <vector>

using namespace velquin;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

// The lines of a file; each line that is no copy lies in the reader's source.
std::vector<std::string> ReadAll(const std::string& path, std::size_t bufferSize,
                                 std::size_t* copies = nullptr) {
    TTextLineReader reader(path, bufferSize);
    const std::string_view source = reader.Source().bytes;
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.ReadLine(line)) {
        lines.emplace_back(line);
        // A view that starts or ends outside the mapped bytes must have been built elsewhere, so
        // it counts as a copy.
        if (copies && (line.data() < source.data() || line.data() > source.end() ||
                       line.data() + line.size() > source.end()))
            ++*copies;
    }
    EXPECT_FALSE(reader.ReadLine(line)); // stays at the end
    return lines;
}

TEST(TextLineReader, LineEndsCarriageReturnsAndCtrlZAtEveryBufferSize) {
    using L = std::vector<std::string>;
    // Longer than the largest buffer below (65536 bytes), so one line has to span refills at each
    // size.
    const std::string longLine(70000, 'x');
    // Carriage returns are dropped wherever they stand, not just before a line feed. The byte 0x1A
    // ends the input, even in mid-line: what came before it on that line still counts as a line,
    // but nothing at all before it gives none. A lone "\r" is one empty line, while a final line
    // feed starts no further line.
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
        // A file is mapped: the buffer's size does not matter.
        const std::string path = dir / "lines.txt";
        WriteFile(path, c.bytes);
        EXPECT_EQ(ReadAll(path, 1), c.lines) << "bytes '" << c.bytes.substr(0, 20) << "'";
        for (std::size_t bufferSize : {1, 2, 3, 5, 64 * 1024}) {
            // Each run needs a new pipe, because its writer sends the bytes once. ReadAll closes
            // its reader before the destructor here joins the writer.
            const PipeFeed pipe(dir, c.bytes);
            EXPECT_EQ(ReadAll(pipe.Path(), bufferSize), c.lines)
                << "bytes '" << c.bytes.substr(0, 20) << "' through a pipe, buffer " << bufferSize;
        }
    }
}

TEST(TextLineReader, LinesOfAFileAreViewsIntoItsMappingUnlessCarriageReturnsAreDropped) {
    TempDir dir;
    // A carriage return at the end of a line is cut off by shortening the view, so it costs no
    // copy. One at the start or in the middle does: "a\rb" must become "ab", which is nowhere in
    // the file.
    const struct {
        std::string bytes;
        std::size_t copies;
    } cases[] = {
        {"ab\r\ncd\n\nef", 0},
        {"a\rb\r\nc\r\n", 1},
        {"\ra\n\rb\x1A", 2},
    };
    for (const auto& c : cases) {
        std::size_t copies = 0;
        WriteFile(dir.path() / "lines.txt", c.bytes);
        ReadAll(dir / "lines.txt", 16, &copies);
        EXPECT_EQ(copies, c.copies) << c.bytes;
    }
    // What cannot be mapped has no source: its lines are the buffer's.
    const PipeFeed pipe(dir, "a\n");
    TTextLineReader reader(pipe.Path(), 16);
    EXPECT_TRUE(reader.Source().bytes.empty());
    std::string_view line;
    EXPECT_TRUE(reader.ReadLine(line));
    EXPECT_FALSE(reader.ReadLine(line));
}

TEST(TextLineReader, AFileThatCannotBeOpenedNamesFileAndReason) {
    TempDir dir;
    // The second path names the test's folder itself. The reader must refuse it when it is
    // constructed, not at the first ReadLine.
    const struct {
        std::string path, reason;
    } cases[] = {
        {dir / std::string("missing.csv"), "Datei oder Verzeichnis nicht gefunden"},
        {dir / std::string(""), "Ist ein Verzeichnis"},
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
