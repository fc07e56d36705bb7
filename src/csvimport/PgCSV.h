#pragma once

#include "csvimport/CsvDialect.h"
#include "platform/DB.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The answer of an ExportError handler.
enum TPgCSVErrorResponse { pgcsvAbort, pgcsvIgnore };

class TPgCSV;
using TPgCSVNotifyEvent = std::function<void(TPgCSV& Sender)>;
using TPgCSVProgressEvent = std::function<void(TPgCSV& Sender, int AProgress, bool& StopIt)>;
using TPgCSVErrorEvent = std::function<void(TPgCSV& Sender, const std::string& Mess, int RecNo,
                                            TPgCSVErrorResponse& Response)>;
// Items: the line's values as far as the map asks for them, the map's count
// plus one for a line with more; an RFC 4180 record gives all of its values.
using TPgCSVLineEvent =
    std::function<void(TPgCSV& Sender, int Line, std::string_view Text, std::size_t Items)>;

// One item of the column map.
struct TPgCSVMapItem {
    bool IsField = false; // began with the field indicator
    std::string Name;     // the item without the field indicator
};

// Moves records between a delimited text file and a dataset. Reading the file
// into the dataset is the file's "export", writing it is its "import"; the
// event names follow that point of view.
class TPgCSV {
public:
    // Published properties.
    TDataSet* Dataset = nullptr;
    std::string CSVMap;  // items separated by Seprator; "$F1" names field F1
    std::string CSVFile; // path of the text file
    int CSVDescriptor = -1; // when set, the open CSVFile, read instead of opening it by name
    char Seprator = ',';
    char FieldIndicator = '$';
    char Delimiter = '"';
    bool UseDelimiter = true;
    std::string IgnoreString = "(ignore)"; // a map item of this name skips its value
    bool AutoOpen = true;                  // open the dataset before, close it after
    bool EmptyTable = false;               // DatasetToCSV rewrites instead of appending
    bool SilentExport = false;             // a failing record does not end CSVToDataset
    std::string DateFormat = "MM/DD/YY";   // short date format during CSVToDataset
    bool TrimData = false;
    std::int32_t DefaultInt = 0; // for a number field whose text is no number
    // Values of number, decimal (ftFMTBcd), date and time fields are in
    // MySQL's text forms ("-7", "1904.84", "2024-01-31", "13:45:00",
    // "2024-01-31 13:45:00"), read whatever the display settings; an empty
    // value and a zero date are null; any other text fails the load with
    // its line, the field's label and the value. Text fields are unchanged.
    bool CanonicalValues = false;
    int SkipLines = 0; // lines before the records (a line of column names)
    // How the file is written. The gateway's form is read line by line with
    // the properties above; an RFC 4180 file record by record with its own
    // separator and encoding, its typed values (CanonicalValues) also in the
    // forms CanonicalValue reads.
    TCsvDialect Dialect;
    std::int32_t BufferSize = 1024;

    // Events. StopIt of a progress event ends the operation after the current
    // line or record; each operation starts without a stop request. Response
    // of ExportError starts as pgcsvIgnore.
    TPgCSVNotifyEvent BeforeOpenTable, AfterOpenTable, BeforeCloseTable, AfterCloseTable;
    TPgCSVNotifyEvent BeforeEmptyTable, AfterEmptyTable;
    TPgCSVNotifyEvent BeforeExport, AfterExport, OnAddRecord;
    TPgCSVProgressEvent ExportProgress;
    TPgCSVErrorEvent ExportError;
    // Each line read into a record, after its values are stored; a check of
    // the file costs no second pass over it.
    TPgCSVLineEvent OnReadLine;
    TPgCSVNotifyEvent BeforeImport, AfterImport;
    // What CSVToDataset met in an RFC 4180 file, set before AfterExport:
    // characters beyond Windows-1252 (each read as '?'), a quoted value that
    // ran to the end of the file.
    std::size_t LostCharacters = 0;
    bool UnclosedQuote = false;
    TPgCSVProgressEvent ImportProgress;

    // Reads CSVFile into Dataset, one record per line. Errors are raised; the
    // dataset is then left open with the records posted so far.
    void CSVToDataset();
    // Writes Dataset to CSVFile, one line per record.
    void DatasetToCSV();

    // Item splitting. Occurrences of the separator are sought at every
    // position, so overlapping occurrences all count; positions and item
    // numbers start at 1.
    static std::size_t CountItems(std::string_view text, std::string_view separator);
    static std::size_t FindOccurrence(std::size_t n, std::string_view text,
                                      std::string_view separator);
    static std::string_view ExtractItem(std::size_t n, std::string_view text,
                                        std::string_view separator);
    TPgCSVMapItem MapItem(std::size_t n);
    // Value n of a line: delimited values lose the opening delimiter of the
    // first and the closing delimiter of the last value.
    std::string_view LineValue(std::size_t n, std::string_view line) const;
    // Values 1 … count of a line in one pass over it; the same as LineValue.
    // Answers the line's number of values, count + 1 for more than count.
    std::size_t SplitLine(std::string_view line, std::size_t count,
                          std::vector<std::string_view>& values) const;

private:
    class Operation;
    struct Column;

    TPgCSVMapItem MakeMapItem(std::string_view text) const;
    std::string ValueSeparator() const;
    Column MakeColumn(std::size_t n);
    void StoreValue(const Column& column, std::string_view value, int line);
    void StoreConverted(const Column& column, std::string_view value, int line);
    void StoreCanonical(const Column& column, std::string_view value, int line);
    std::size_t StoreLine(std::string_view line, int lineNumber, std::vector<Column>& columns,
                          std::size_t& count, std::vector<std::string_view>& values);
    std::size_t StoreRecord(int lineNumber, std::vector<Column>& columns, std::size_t& count,
                            std::vector<std::string_view>& values);
    void StoreValues(const std::vector<std::string_view>& values, std::size_t count, int lineNumber,
                     std::vector<Column>& columns);
    std::string RecordLine(std::vector<Column>& columns);

    bool stop_ = false;
    bool operating_ = false; // map items are cached only during an operation
    // All items of CSVMap, split at the first MapItem of an operation.
    std::vector<TPgCSVMapItem> mapCache_;
    std::string canonical_; // a typed value turned into MySQL's form
};

} // namespace velquin
