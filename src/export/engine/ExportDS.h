#pragma once

#include "export/engine/TarvexEngine.h"
#include "platform/DB.h"
#include "platform/DBGrid.h"
#include "platform/Graphics.h"
#include "platform/StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquin {

// --- enumerations ---------------------------------------------------------------

enum TTarvexOption : std::uint8_t {
    soFieldMask,             // values through the field's display formatting
    soShowMessage,           // end-of-run and error message boxes
    soBlankRowAfterCaptions, // an empty row after the title row
    soMergeData,             // append to an existing output where the writer allows it
    soWaitCursor,            // hourglass during the run
    soDisableControls,       // detach the source's views during the run
};

// A set of TTarvexOption, stored as a bit mask (bit n for the n-th member).
class TTarvexOptions {
public:
    constexpr TTarvexOptions() = default;
    constexpr explicit TTarvexOptions(std::uint8_t bits) : bits_(bits) {}
    constexpr TTarvexOptions(std::initializer_list<TTarvexOption> members) {
        for (auto m : members)
            Include(m);
    }
    constexpr bool Contains(TTarvexOption o) const { return (bits_ >> o) & 1; }
    constexpr TTarvexOptions& Include(TTarvexOption o) {
        bits_ |= std::uint8_t(1u << o);
        return *this;
    }
    constexpr TTarvexOptions& Exclude(TTarvexOption o) {
        bits_ &= std::uint8_t(~(1u << o));
        return *this;
    }
    constexpr std::uint8_t Bits() const { return bits_; }
    friend constexpr bool operator==(TTarvexOptions, TTarvexOptions) = default;

private:
    std::uint8_t bits_ = 0;
};

inline constexpr TTarvexOptions kDefaultTarvexOptions{soShowMessage, soWaitCursor,
                                                      soDisableControls};

// The kind of every cell handed to a writer.
enum TCellType { ctBlank, ctInteger, ctDouble, ctString, ctDateTime, ctDate, ctCurrency, ctTime };

// The format of an export component; fixes its default file extension.
enum TTarvexExportType {
    etParadox,
    etDBase,
    etText,
    etHTML,
    etXLS,
    etExcel,
    etWord,
    etSYLK,
    etDIF,
    etLotus,
    etQuattro,
    etSQL,
    etXML,
    etAccess,
    etClipboard,
    etRTF,
    etSPSS,
    etPDF,
    etLDIF,
    etXLSX,
    etCSV,
    etJSON
};

enum TTarvexExportState { xsNone, xsDone, xsCancelled, xsFailed };
enum TColumnSource { csDBGrid, csDataSet, csDataEngine };
enum TActionAfterExport { aeNone, aeOpenView, aeEMail };
enum TTarvexLayout { elColumnar, elReversedColumnar, elTabularForm };
enum TCharacterSet { csANSI_WINDOWS, csASCII_MSDOS };
// The file encoding of the text formats that offer one: UTF-8 (with a byte
// order mark where the format allows it) or the 8-bit text as it is.
enum TTarvexEncoding { enUTF8, enANSI };
enum TTarvexDateOrder { doMDY, doDMY, doYMD, doYDM, doDYM, doMYD };
enum TTarvexEStyle {
    esNormal,
    esPriceList,
    esMSMoney,
    esBrick,
    esDesert,
    esEggplant,
    esLilac,
    esMaple,
    esMarine,
    esRose,
    esSpruce,
    esWheat
};

// The extension SetTableType gives `FileName` ("" for the clipboard).
const char* ExportTypeExtension(TTarvexExportType type);

// --- settings objects ----------------------------------------------------------------

// Separators and texts used for values during a run.
class TTarvexDataFormats {
public:
    TTarvexDataFormats(); // from the process-wide settings in force

    TTarvexDateOrder DateOrder = doMDY;
    char DateSeparator;
    char TimeSeparator;
    bool FourDigitYear;
    bool LeadingZerosInDate;
    char ThousandSeparator;
    char DecimalSeparator;
    std::string CurrencyString;
    std::string BooleanTrue = "Wahr";
    std::string BooleanFalse = "Falsch";

    void Assign(const TTarvexDataFormats& source) { *this = source; }
    // Format texts in the platform's date-time letters (D M Y H N S).
    std::string GetDateFormat() const;
    std::string GetTimeFormat() const;
    std::string GetDateTimeFormat() const;
    static std::string SeparatorText(char c) { return c ? std::string(1, c) : std::string(); }
};

// Odd/even row colours.
class TTarvexStyle {
public:
    TTarvexEStyle Style() const { return style_; }
    // Loads both scheme colours when the style changes.
    void SetStyle(TTarvexEStyle style);
    TColor OddColor = 0;
    TColor EvenColor = 0;
    void Assign(const TTarvexStyle& source);

private:
    TTarvexEStyle style_ = esNormal;
};

struct TTarvexSendTo {
    std::string EMailRecipient;
    std::string EMailSubject;
    std::string EMailBody;
    bool EMailOpenBeforeSend = true;
};

// The export engine's message numbers. OnGetLanguageString handlers get
// them as plain numbers, so every value keeps its number.
enum class Msg : int {
    PropertyNotSpecified = 0,
    GridFieldTypesUnsupported = 1,
    ExportedToFile = 2,
    ExportFailed = 3,
    ExportDone = 4,
    CannotCreateFile = 5,
    GeneratedBy = 6,
    FileExistsReplace = 7,
    Exporting = 8,
    CannotCreateProgressWindow = 9,
    SetupCaption = 10,
    OkButton = 11,
    CancelButton = 12,
    BackButton = 13,
    NextButton = 14,
    ExportButton = 15,
    CancelledByUser = 16,
    WizardCaption = 17,
    StepOf = 18,
    WizardIncomplete = 19,
    WizardIntro = 20,
    SeparatorPrompt = 22,
    ColumnsPrompt = 23,
    HeaderFooterPrompt = 24,
    WizardReady = 25,
    HeaderLabel = 26,
    FooterLabel = 27,
    TableTypeGroup = 28,
    TypeParadox = 29,
    TypeDBase = 30,
    TypeText = 31,
    TypeHTML = 32,
    TypeXLS = 33,
    TypeExcel = 34,
    TypeWord = 35,
    TypeSYLK = 36,
    TypeDIF = 37,
    TypeLotus = 38,
    TypeQuattro = 39,
    TypeSQL = 40,
    TypeXML = 41,
    TypeAccess = 42,
    TypeClipboard = 43,
    TypeRTF = 44,
    TypeSPSS = 45,
    TypePDF = 46,
    TypeLDIF = 47,
    CharacterSetLabel = 50,
    SelectedRecordsOnly = 51,
    IncludeColumnTitles = 52,
    IncludeFieldNames = 53,
    BlankIfZero = 54,
    ActionAfterExport = 55,
    ActionNone = 56,
    ActionOpenFile = 57,
    ActionEMail = 58,
    SeparatorGroup = 59,
    SeparatorTab = 60,
    SeparatorSemicolon = 61,
    SeparatorComma = 62,
    SeparatorSpace = 63,
    SeparatorOther = 64,
    FixedLength = 65,
    DelimitedChoice = 66,
    FixedLengthChoice = 67,
    ExportFileLabel = 68,
    ChooseExportFile = 69,
    AllFilesFilter = 70,
    TableNameLabel = 71,
    TitleGroup = 72,
    DataGroup = 73,
    CaptionLabel = 74,
    AlignmentLabel = 75,
    ColorLabel = 76,
    FontLabel = 77,
    WidthLabel = 78,
    Characters = 79,
    AlignLeft = 80,
    AlignRight = 81,
    AlignCenter = 82,
    ExportDefinitions = 83,
    RecordSeparatorLabel = 84,
    TextQualifierLabel = 85,
    QualifierNone = 86,
    RecordsPerFile = 87,
    ChooseLayout = 88,
    LayoutGroup = 89,
    LayoutColumnar = 90,
    LayoutReversedColumnar = 91,
    LayoutTabular = 92,
    ColorStyleLabel = 93,
    SelectAll = 94,
    DeselectAll = 95,
    InvertSelection = 96,
    BlankLineAfterFieldNames = 97,
    Preview = 98,
    DateTimeNumbersGroup = 99,
    DateOrderLabel = 100,
    OrderMDY = 101,
    OrderDMY = 102,
    OrderYMD = 103,
    OrderYDM = 104,
    OrderDYM = 105,
    OrderMYD = 106,
    DateSeparatorLabel = 107,
    TimeSeparatorLabel = 108,
    FourDigitYear = 109,
    LeadingZerosInDate = 110,
    DecimalSeparatorLabel = 111,
    ThousandSeparatorLabel = 112,
    CurrencySymbolLabel = 113,
    BooleanValuesLabel = 114,
    CustomFormatsHint = 115,
    MergeWithExistingFile = 116,
};

class TTarvexCustomBaseComponent;
class TTarvexBaseComponent;

using TTarvexNotifyEvent = std::function<void(TTarvexCustomBaseComponent& Sender)>;
using TTarvexProgress = std::function<void(TTarvexCustomBaseComponent& Sender, int CurValue,
                                           int MaxValue, bool& Abort)>;
using TTarvexGetFileName = std::function<void(TTarvexCustomBaseComponent& Sender, int CurFileNumber,
                                              std::string& AFileName)>;
using TTarvexGetLanguageStringEvent =
    std::function<void(TTarvexCustomBaseComponent& Sender, int Id, std::string& Text)>;
using TGetCellParamsEvent = std::function<void(
    TTarvexCustomBaseComponent& Sender, TField* Field, std::string& Text, TFont* AFont,
    TAlignment& Alignment, TColor& Background, TCellType& CellType)>;

// --- the component family's root ---------------------------------------------------

// Every setting of every writer lives here, so Assign can copy any
// component's settings to any other.
class TTarvexCustomBaseComponent {
public:
    TTarvexCustomBaseComponent();
    virtual ~TTarvexCustomBaseComponent() = default;
    TTarvexCustomBaseComponent(const TTarvexCustomBaseComponent&) = delete;
    TTarvexCustomBaseComponent& operator=(const TTarvexCustomBaseComponent&) = delete;

    std::string Name;

    TTarvexOptions Options = kDefaultTarvexOptions;
    bool AnimatedStatus = true;
    std::string KeyGenerator = "Tarvex 4.30";
    bool SelectedRecord = false;
    bool BlankIfZero = false;
    bool RightToLeft = false;
    TTarvexDataFormats DataFormats;
    TTarvexSendTo SendTo;
    TCharacterSet CharacterSet = csANSI_WINDOWS;
    // The code page of the texts written under CharacterSet.
    int TextCodePage() const;
    int RowsPerFile = 0;
    bool AddTitle = false;
    TStringList Header;
    TStringList Footer;
    TTarvexStyle ExportStyle;
    char Separator = '\t';
    char TextQualifier = 0;
    std::string RecordSeparator = "\r\n";
    bool Fixed = false;
    std::string TableName;
    // The worksheet's name in the formats that name theirs; empty: the
    // format's own.
    std::string SheetName;
    TTarvexEncoding Encoding = enUTF8;
    bool JSONLines = false; // one object per line instead of one array
    // SYLK and DIF write typed numbers as number cells instead of texts
    // (SYLK its dates too), the office automation's Excel typed values as
    // numbers and dates with their number formats; SPSS and dBase keep dates,
    // times and every digit of numbers in their own types.
    bool NumericCells = false;

    TTarvexGetLanguageStringEvent OnGetLanguageString;
    TTarvexNotifyEvent OnBeforeExecute;
    TTarvexNotifyEvent OnAfterExecute;
    TTarvexGetFileName OnGetFileName;
    TTarvexProgress OnProgress;
    TGetCellParamsEvent OnGetCellParams;

    // Outcome of the last run and the rows it had (set by the cell-file walk).
    TTarvexExportState ExportState = xsNone;
    int TotalRowCount = 0;
    TTarvexExportType ExportType() const { return exportType_; }

    // Runs one export; never lets an ordinary failure escape.
    virtual void Execute() = 0;
    virtual void Assign(const TTarvexCustomBaseComponent& Source);
    virtual void SetTableType(TTarvexExportType Value) { exportType_ = Value; }
    // The built-in German text of message Id, then the override event.
    std::string GetLanguageString(Msg Id);
    // The same with its "%s" replaced by Arg.
    std::string GetLanguageString(Msg Id, const std::string& Arg);
    // Hands an e-mail to the mail program; returns its result code.
    int SendMail(const std::string& FileName, const std::string* Text);

    // Value text and cell kind of a field under the component's settings.
    virtual void FieldToText(TField* Field, std::string& Text);
    TCellType GetCellType(TField* Field, bool BlankIfZero) const;
    static TCellType GetCellTypeOfValue(TFieldType DataType, const Variant& Value,
                                        bool BlankIfZero);
    void ApplyRowColor(int RowNumber, TColor& Color) const {
        if (ExportStyle.Style() == esNormal) return;
        Color = (RowNumber % 2 != 0) ? ExportStyle.OddColor : ExportStyle.EvenColor;
    }

protected:
    virtual void ExportData() {}

private:
    TTarvexExportType exportType_ = etParadox;
};

// Adds the source, the columns, the output file and the run itself.
class TTarvexBaseComponent : public TTarvexCustomBaseComponent {
public:
    TTarvexBaseComponent();
    ~TTarvexBaseComponent() override;

    TColumnSource ColumnSource = csDBGrid;
    TDataSet* DataSet = nullptr;
    TTarvexCustomDataEngine* DataEngine = nullptr;
    TTarvexColumns Columns;
    std::string FileName;
    TActionAfterExport ActionAfterExport = aeNone;
    TTarvexLayout Layout = elColumnar;

    // The grid source; a control that is no known grid kind is refused with
    // message 1 and the previous grid kept.
    TCustomControl* DBGrid() const { return dbGrid_; }
    void SetDBGrid(TCustomControl* grid);

    void Execute() override;
    void Assign(const TTarvexCustomBaseComponent& Source) override;
    void SetTableType(TTarvexExportType Value) override;
    // The file a run writes: FileName, or FileName with the extension that a
    // database engine adds to a table name given without one.
    virtual std::string OutputFileName() const { return FileName; }

    // The engine of the run in progress (nullptr between runs).
    TTarvexCustomDataEngine* CurrentEngine() const { return engine_; }
    int VisibleColumnCount() const { return visibleColumnCount_; }

protected:
    virtual void CreateDataEngine();
    virtual void FreeDataEngine();
    virtual void PrepareExport();
    virtual void FinishExport();
    virtual void RunActionAfterExport();

    // The record count taken when the run was prepared.
    int RecordCount() const { return recordCount_; }
    // Before each record of a writer's loop: the progress window's status and
    // OnProgress with the engine's current count; an Abort sets the cancel flag.
    void ServeProgress(int RecordNumber);

private:
    void RestoreRunState();

    TCustomControl* dbGrid_ = nullptr;
    TTarvexCustomDataEngine* engine_ = nullptr;
    std::unique_ptr<TTarvexCustomDataEngine> ownedEngine_;
    int recordCount_ = 0;
    bool columnsGiven_ = false;
    int visibleColumnCount_ = 0;
    // What PrepareExport changed, so that the end of a run, also a failed
    // one, puts back exactly that.
    struct Saved {
        char decimal, date, time, thousand;
        std::string currency;
    };
    std::optional<Saved> savedFormats_;
    int controlsDisabled_ = 0;
    bool cursorSet_ = false;
    bool windowShown_ = false;
};

// --- value texts -------------------------------------------------------------------

// Appends Text framed by the quote character, each quote inside doubled.
void AppendQuoted(std::string& Out, std::string_view Text, char Quote);
// The text in the OEM (MS-DOS) code page, byte for byte.
std::string ConvertToOem(std::string_view Text);

} // namespace velquin
