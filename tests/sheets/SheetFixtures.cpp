/*
 * Supplies the sheet tests with input and with tools for looking at binary output. Hex builds
 * expected bytes from readable pairs, while Records cuts a written stream into records whose type
 * RecordType then reads. CellAs makes an event handler that forces one content on data cells, and
 * the remaining two functions provide texts that are awkward to export and a table of typed values
 * near the limits of their types.
 */
#include "SheetFixtures.h"

#include "platform/SysUtils.h"

namespace velquin::test {

// Pairs may touch or be set apart by spaces, but a space must not split one: "0900 04" gives the
// three bytes 09, 00 and 04.
std::string Hex(std::string_view pairs) {
    std::string out;
    for (size_t i = 0; i < pairs.size();) {
        if (pairs[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

std::vector<std::string> Records(const std::string& stream) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos < stream.size();) {
        // A record starts with four bytes, two for the type and two for the length of the data
        // after them, low byte first. A damaged stream fails the test and returns the records
        // found up to there.
        if (pos + 4 > stream.size()) {
            ADD_FAILURE() << "record header cut at " << pos;
            break;
        }
        // The bytes 04 01 mean 4 + 256 = 260. Without the unsigned casts a byte from 80 hex up
        // could turn negative and spoil the sum.
        const size_t length = static_cast<unsigned char>(stream[pos + 2]) |
                              static_cast<unsigned char>(stream[pos + 3]) << 8;
        if (pos + 4 + length > stream.size()) {
            ADD_FAILURE() << "record at " << pos << " runs past the end";
            break;
        }
        // The header stays on the record, since RecordType reads its first two bytes.
        out.push_back(stream.substr(pos, 4 + length));
        pos += 4 + length;
    }
    return out;
}

int RecordType(const std::string& record) {
    return static_cast<unsigned char>(record[0]) | static_cast<unsigned char>(record[1]) << 8;
}

TGetCellParamsEvent CellAs(TCellType type, std::string text, TAlignment alignment) {
    // The values are captured by copy, so the handler stays valid after this function returns.
    return [=](TTarvexCustomBaseComponent&, TField* Field, std::string& Text, TFont*,
               TAlignment& Alignment, TColor&, TCellType& CellType) {
        if (!Field) return; // header, title and footer cells keep theirs
        Text = text;
        CellType = type;
        Alignment = alignment;
    };
}

std::vector<std::string> HardTexts() {
    // Grows by pieces that carry their own offset, "Straße-0;" and then "Straße-9;", so that a
    // lost or shifted part shows in a comparison.
    std::string long255;
    while (long255.size() < 255)
        long255 += "Stra\xDF"
                   "e-" +
                   std::to_string(long255.size()) + ";";
    // Cut to 254 and closed with a Z as character 255: a format limited to 254 characters loses
    // exactly the Z.
    long255.resize(254);
    long255 += "Z";
    return {"M\xFCller",
            "\xC4rger \xD6l \xDC"
            "ber Gr\xF6\xDF"
            "e \xE4\xF6\xFC",
            long255,
            "a;b",
            ";",
            "q\"x",
            "\"Anfang",
            "Ende\"",
            "x\";y",
            "c,d,e",
            "Tab\there",
            "back\\slash\\",
            "alles; \"zusammen\", mit\tTab und \\"};
}

void FillTypedSheetTable(TClientDataSet& table) {
    table.FieldDefs.Clear();
    // The order is fixed: the setters below go by index, and tests rely on columns 6 to 8 being
    // the dates and times and on the text column being last.
    table.FieldDefs.Add("SMALL", ftSmallint);
    table.FieldDefs.Add("INT", ftInteger);
    table.FieldDefs.Add("BIG", ftInteger);
    table.FieldDefs.Add("NEG", ftFloat);
    table.FieldDefs.Add("FLOAT", ftFloat);
    table.FieldDefs.Add("PRICE", ftCurrency);
    table.FieldDefs.Add("DAY", ftDate);
    table.FieldDefs.Add("AT", ftTime);
    table.FieldDefs.Add("STAMP", ftDateTime);
    table.FieldDefs.Add("FLAG", ftBoolean);
    table.FieldDefs.Add("NAME", ftString, 20);
    table.CreateDataSet();
    struct Row {
        int small, integer, big;
        double neg, real, price;
        TDateTime day, at, stamp;
        bool flag;
        const char* name;
    };
    // The integers touch the 16-bit and 32-bit limits. The smallest is written as -2147483647 - 1
    // because 2147483648 does not fit an int. No date lies before 1 March 1900, as Excel counts a
    // 29 February 1900 that never existed.
    const Row rows[] = {
        {7, 255, 2147483647, -1, 3.14159265358979, 12.5, EncodeDate(2026, 3, 7),
         EncodeTime(6, 30, 15, 0), EncodeDate(2026, 3, 7) + EncodeTime(12, 0, 0, 0), true,
         "M\xFC"
         "ller"},
        {-12, 256, -2147483647 - 1, -32768.5, 0.001, 1234.56, EncodeDate(1999, 12, 31),
         EncodeTime(23, 59, 59, 0), EncodeDate(2000, 2, 29) + EncodeTime(8, 15, 0, 0), false, ""},
        {0, -1, 40000, -0.25, 1e15, -99.99, EncodeDate(2100, 1, 1), EncodeTime(0, 0, 1, 0),
         EncodeDate(1900, 3, 1) + EncodeTime(18, 0, 0, 0), true, "a;b \"c\", d"},
        {32767, -32767, -32768, -123456789.125, 2.5, 0, EncodeDate(1900, 3, 1),
         EncodeTime(12, 0, 0, 0), EncodeDate(2079, 6, 4) + EncodeTime(0, 0, 30, 0), false,
         "Tab\there\\"},
    };
    for (const Row& r : rows) {
        table.Append();
        table.Fields(0).SetAsInteger(r.small);
        table.Fields(1).SetAsInteger(r.integer);
        table.Fields(2).SetAsInteger(r.big);
        table.Fields(3).SetAsFloat(r.neg);
        table.Fields(4).SetAsFloat(r.real);
        table.Fields(5).SetAsFloat(r.price);
        table.Fields(6).SetAsDateTime(r.day);
        table.Fields(7).SetAsDateTime(r.at);
        table.Fields(8).SetAsDateTime(r.stamp);
        table.Fields(9).SetAsBoolean(r.flag);
        table.Fields(10).SetAsString(r.name);
        table.Post();
    }
    // Posted without setting a field, so every column also has a null to export.
    table.Append(); // all null
    table.Post();
    // Back to the first record, as filling leaves the table at its end.
    table.First();
}

} // namespace velquin::test
