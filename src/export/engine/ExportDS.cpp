/*
 * Holds the shared settings and the run sequence of a data export. Execute drives a run:
 * PrepareExport picks a data engine, swaps the export's formats into the global FormatSettings and
 * fills the columns, ExportData writes the output, and FinishExport reports the result and starts
 * the follow-up action. Success, cancellation and a caught exception all pass through
 * RestoreRunState, which relies on flags and saved values that PrepareExport sets as it goes. The
 * settings classes supply formats, row colours, message texts and cell types, and can be copied
 * with Assign.
 */
#include "export/engine/ExportDS.h"

#include "export/engine/Messages.h"
#include "export/engine/TarvexEngDB.h"
#include "export/engine/TarvexStat.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Ports.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

namespace velquin {

namespace {

// Indexed by the numeric value of TTarvexExportType, so entries must stay in the enum's order and
// a new type needs its entry at the matching place. Two types share ".XLS", so a type cannot be
// derived back from its extension.
constexpr std::array<const char*, 22> kExtensions = {
    ".DB",  ".DBF", ".TXT", ".HTM", ".XLS", ".XLS", ".DOC", ".SLK",  ".DIF",  ".WK1", ".WQ1",
    ".SQL", ".XML", ".MDB", "",     ".RTF", ".SAV", ".PDF", ".LDIF", ".XLSX", ".CSV", ".JSON"};

// Replaces the first "%s" of a message by the argument.
std::string FormatMessage(const std::string& text, const std::string& arg) {
    // Without a "%s" the text comes back unchanged and the argument is dropped. Otherwise pos + 2
    // skips both placeholder characters: "Saved %s." with "a.txt" gives "Saved a.txt."
    const size_t pos = text.find("%s");
    return pos == std::string::npos ? text : text.substr(0, pos) + arg + text.substr(pos + 2);
}

// Resolves the Linux link /proc/self/exe, and falls back to the current directory if it cannot be
// read. The result ends in a slash so that a file name can be appended directly.
std::string ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}

// Only text is lower-cased, so part must be passed in lower case or it can never match.
bool ContainsNoCase(const std::string& text, const std::string& part) {
    return LowerCase(text).find(part) != std::string::npos;
}

} // namespace

const char* ExportTypeExtension(TTarvexExportType type) {
    // at() throws std::out_of_range for a value outside the table instead of reading past its end.
    return kExtensions.at(static_cast<size_t>(type));
}

// --- settings objects ------------------------------------------------------------------

TTarvexDataFormats::TTarvexDataFormats()
    : DateSeparator(FormatSettings.DateSeparator), TimeSeparator(FormatSettings.TimeSeparator),
      FourDigitYear(ContainsNoCase(FormatSettings.ShortDateFormat, "yyyy")),
      LeadingZerosInDate(ContainsNoCase(FormatSettings.ShortDateFormat, "dd")),
      ThousandSeparator(FormatSettings.ThousandSeparator),
      DecimalSeparator(FormatSettings.DecimalSeparator),
      CurrencyString(FormatSettings.CurrencyString) {}

// Builds the pattern from three parts in the chosen order. With order MDY, separator "/", leading
// zeros and a four-digit year the result is "MM/DD/YYYY"; with both flags off it is "M/D/Y".
std::string TTarvexDataFormats::GetDateFormat() const {
    auto part = [&](char letter) {
        std::string p(LeadingZerosInDate ? 2 : 1, letter);
        // resize pads the one or two letters already there up to four, so FourDigitYear wins over
        // LeadingZerosInDate for the year.
        if (letter == 'Y' && FourDigitYear) p.resize(4, 'Y');
        return p;
    };
    static const char* const orders[] = {"MDY", "DMY", "YMD", "YDM", "DYM", "MYD"};
    // DateOrder is used as an index from 0 to 5, so the strings above must follow the order of its
    // enum values.
    const char* order = orders[DateOrder];
    const std::string sep = SeparatorText(DateSeparator);
    return part(order[0]) + sep + part(order[1]) + sep + part(order[2]);
}

std::string TTarvexDataFormats::GetTimeFormat() const {
    const std::string sep = SeparatorText(TimeSeparator);
    // Minutes are written NN because MM already means the month in the date part, and
    // GetDateTimeFormat joins both into one pattern.
    return "HH" + sep + "NN" + sep + "SS";
}

std::string TTarvexDataFormats::GetDateTimeFormat() const {
    return GetDateFormat() + " " + GetTimeFormat();
}

void TTarvexStyle::SetStyle(TTarvexEStyle style) {
    // One row for each style, in enum order: the odd-row colour first, then the even-row colour.
    static const TColor schemes[][2] = {
        {0xFF000005, 0xFF000005}, {0xFF000016, 0xFF000005}, {0x00FFFBF0, 0xFF000005},
        {0x00CFDFDF, 0x00A0BFBF}, {0x00B8CCD8, 0x00688CA0}, {0x00A8B090, 0x00788058},
        {0x00D8A8B0, 0x00B05058}, {0x00A8D8EB, 0x0048A8C8}, {0x00B8C088, 0x00889048},
        {0x00B8B0D0, 0x007060A0}, {0x00A8C8A0, 0x00689858}, {0x00A0E0E0, 0x0040BCC0}};
    // Selecting the current style again changes nothing, so colours set by hand after choosing it
    // are kept.
    if (style == style_) return;
    style_ = style;
    OddColor = schemes[style][0];
    EvenColor = schemes[style][1];
}

void TTarvexStyle::Assign(const TTarvexStyle& source) {
    // SetStyle loads the scheme's standard colours, so the source's own colours must be copied
    // afterwards or its customised ones would be lost.
    SetStyle(source.style_);
    OddColor = source.OddColor;
    EvenColor = source.EvenColor;
}

// --- TTarvexCustomBaseComponent ----------------------------------------------------------

TTarvexCustomBaseComponent::TTarvexCustomBaseComponent() = default;

void TTarvexCustomBaseComponent::Assign(const TTarvexCustomBaseComponent& Source) {
    if (&Source == this) return;
    Header.Assign(Source.Header);
    Footer.Assign(Source.Footer);
    RowsPerFile = Source.RowsPerFile;
    // Written directly instead of through SetTableType, which in TTarvexBaseComponent would also
    // change the extension of this object's FileName.
    exportType_ = Source.exportType_;
    AnimatedStatus = Source.AnimatedStatus;
    DataFormats.Assign(Source.DataFormats);
    KeyGenerator = Source.KeyGenerator;
    SelectedRecord = Source.SelectedRecord;
    BlankIfZero = Source.BlankIfZero;
    Options = Source.Options;
    RightToLeft = Source.RightToLeft;
    SendTo = Source.SendTo;
    OnGetLanguageString = Source.OnGetLanguageString;
    OnBeforeExecute = Source.OnBeforeExecute;
    OnAfterExecute = Source.OnAfterExecute;
    OnGetFileName = Source.OnGetFileName;
    OnProgress = Source.OnProgress;
    OnGetCellParams = Source.OnGetCellParams;
    AddTitle = Source.AddTitle;
    CharacterSet = Source.CharacterSet;
    ExportStyle.Assign(Source.ExportStyle);
    TableName = Source.TableName;
    SheetName = Source.SheetName;
    TextQualifier = Source.TextQualifier;
    Separator = Source.Separator;
    RecordSeparator = Source.RecordSeparator;
    Fixed = Source.Fixed;
    Encoding = Source.Encoding;
    JSONLines = Source.JSONLines;
    NumericCells = Source.NumericCells;
}

// Starts from the built-in text and hands it to the OnGetLanguageString handler, which can replace
// it or leave it as the default.
std::string TTarvexCustomBaseComponent::GetLanguageString(Msg Id) {
    std::string text = BuiltInMessage(Id);
    if (OnGetLanguageString) OnGetLanguageString(*this, static_cast<int>(Id), text);
    return text;
}

std::string TTarvexCustomBaseComponent::GetLanguageString(Msg Id, const std::string& Arg) {
    return FormatMessage(GetLanguageString(Id), Arg);
}

// With Text given, the text is added to the body and FileName is not attached; with a null Text
// the file itself becomes the attachment. Returns the mailer's code, where anything but 0 counts
// as an error.
int TTarvexCustomBaseComponent::SendMail(const std::string& FileName, const std::string* Text) {
    TMailMessage m;
    m.Subject = SendTo.EMailSubject.empty() ? KeyGenerator : SendTo.EMailSubject;
    if (Text) {
        m.Body = SendTo.EMailBody + "\r\n" + *Text;
    } else {
        m.Body = SendTo.EMailBody;
        m.Attachment = FileName;
    }
    m.Recipient = SendTo.EMailRecipient;
    // Without a recipient the dialog is forced, whatever EMailOpenBeforeSend says, because the
    // user has to supply one.
    m.ShowDialog = SendTo.EMailOpenBeforeSend || SendTo.EMailRecipient.empty();
    const int result = Mail().Send(m);
    if (result != 0 && Options.Contains(soShowMessage))
        MessageBoxes().MessageDlg(std::to_string(result) + " Error sending mail", mtError,
                                  mbOKOnly);
    return result;
}

void TTarvexCustomBaseComponent::FieldToText(TField* Field, std::string& Text) {
    if (!Field) {
        Text.clear();
        return;
    }
    // The configured BooleanTrue and BooleanFalse texts apply only while soFieldMask is set;
    // without it the field's GetText decides for booleans too.
    if (!Options.Contains(soFieldMask))
        Field->GetText(Text);
    else if (Field->DataType() == ftBoolean)
        Text = Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    else
        Text = Field->DisplayText();
    // Blanking tests the field's value and not the text made above, so a currency field holding 0
    // is cleared even if its mask rendered it as "0.00".
    if (!BlankIfZero) return;
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
        if (Field->AsFloat() == 0) Text.clear();
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (Field->AsDateTime() == 0) Text.clear();
        break;
    default:
        if (Field->IsNull()) Text.clear();
        break;
    }
}

TCellType TTarvexCustomBaseComponent::GetCellType(TField* Field, bool blankIfZero) const {
    if (!Field) return ctString;
    // Without BlankIfZero the value does not matter; skip fetching it.
    return GetCellTypeOfValue(Field->DataType(), blankIfZero ? Field->AsVariant() : Variant(),
                              blankIfZero);
}

TCellType TTarvexCustomBaseComponent::GetCellTypeOfValue(TFieldType DataType, const Variant& Value,
                                                         bool blankIfZero) {
    TCellType typed;
    switch (DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        typed = ctInteger;
        break;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        typed = ctDouble;
        break;
    case ftCurrency:
        typed = ctCurrency;
        break;
    case ftDate:
        typed = ctDate;
        break;
    case ftTime:
        typed = ctTime;
        break;
    case ftDateTime:
        typed = ctDateTime;
        break;
    default:
        // Types without a typed cell leave here, before the blank test, so a null text field is
        // still ctString and not ctBlank.
        return ctString;
    }
    if (!blankIfZero) return typed;
    // The kind is checked first so that AsString is called only on a string value.
    const bool empty = Value.kind() == Variant::vkString && Value.AsString().empty();
    return Value.IsNull() || empty || Value.EqualsText("0") ? ctBlank : ctString;
}

// --- TTarvexBaseComponent ------------------------------------------------------------------

TTarvexBaseComponent::TTarvexBaseComponent() : FileName(ExecutableFolder() + "Tarvex.EXP") {}

TTarvexBaseComponent::~TTarvexBaseComponent() = default;

// Accepts the three grid classes that CreateDataEngine can serve, or null to clear the grid.
// Another class throws before dbGrid_ is assigned, so the previous grid stays in place.
void TTarvexBaseComponent::SetDBGrid(TCustomControl* grid) {
    if (grid && !dynamic_cast<TDBGrid*>(grid) && !dynamic_cast<TSelectionListGrid*>(grid) &&
        !dynamic_cast<TFieldListGrid*>(grid))
        throw Error(GetLanguageString(Msg::GridFieldTypesUnsupported, grid->Name));
    dbGrid_ = grid;
}

void TTarvexBaseComponent::Assign(const TTarvexCustomBaseComponent& Source) {
    TTarvexCustomBaseComponent::Assign(Source);
    // A source that is only a TTarvexCustomBaseComponent has no file name, columns or data source,
    // so those of this object stay as they are. The grid pointer is shared with the source, and
    // run state such as engine_ and savedFormats_ is not copied.
    const auto* base = dynamic_cast<const TTarvexBaseComponent*>(&Source);
    if (!base || base == this) return;
    ActionAfterExport = base->ActionAfterExport;
    FileName = base->FileName;
    Columns.Assign(base->Columns);
    dbGrid_ = base->dbGrid_;
    DataSet = base->DataSet;
    DataEngine = base->DataEngine;
    ColumnSource = base->ColumnSource;
    Layout = base->Layout;
}

void TTarvexBaseComponent::SetTableType(TTarvexExportType Value) {
    // An empty name stays empty; replace_extension on an empty path would otherwise produce a name
    // made of the extension alone. With a type whose extension is ".CSV", "/tmp/a.EXP" becomes
    // "/tmp/a.CSV".
    if (!FileName.empty()) {
        std::filesystem::path p(FileName);
        p.replace_extension(ExportTypeExtension(Value));
        FileName = p.string();
    }
    TTarvexCustomBaseComponent::SetTableType(Value);
}

// Sets engine_, the pointer the rest of the run works with. Engines built here for a grid or
// dataset are owned by ownedEngine_, while a DataEngine supplied by the caller is only borrowed. A
// source that is not set throws before engine_ is touched.
void TTarvexBaseComponent::CreateDataEngine() {
    auto missing = [this](const char* property) {
        return Error(GetLanguageString(Msg::PropertyNotSpecified, property));
    };
    switch (ColumnSource) {
    case csDBGrid:
        if (!dbGrid_) throw missing("DBGrid");
        if (auto* g = dynamic_cast<TDBGrid*>(dbGrid_)) {
            auto e = std::make_unique<TTarvexDBGridDataEngine>();
            e->DBGrid = g;
            ownedEngine_ = std::move(e);
        } else if (auto* w = dynamic_cast<TSelectionListGrid*>(dbGrid_)) {
            auto e = std::make_unique<TTarvexwwDBGridDataEngine>();
            e->DBGrid = w;
            ownedEngine_ = std::move(e);
        } else {
            auto e = std::make_unique<TTarvexDBAdvStringGridDataEngine>();
            // No check is needed on this cast: SetDBGrid admits only three classes, and the other
            // two were ruled out above.
            e->DBGrid = dynamic_cast<TFieldListGrid*>(dbGrid_);
            ownedEngine_ = std::move(e);
        }
        engine_ = ownedEngine_.get();
        break;
    case csDataSet: {
        if (!DataSet) throw missing("Dataset");
        auto e = std::make_unique<TTarvexDatasetDataEngine>();
        e->Dataset = DataSet;
        ownedEngine_ = std::move(e);
        engine_ = ownedEngine_.get();
        break;
    }
    case csDataEngine:
        if (!DataEngine) throw missing("DataEngine");
        engine_ = DataEngine;
        break;
    }
}

void TTarvexBaseComponent::FreeDataEngine() {
    // Destroys only an engine made by CreateDataEngine. For a borrowed one ownedEngine_ is empty,
    // so the caller's object lives on and just the pointer is dropped.
    ownedEngine_.reset();
    engine_ = nullptr;
}

void TTarvexBaseComponent::PrepareExport() {
    ExportState = xsNone;
    SetProcessCancelled(false);
    // Runs before the engine is created, so the handler can still change the data source, options
    // or formats for this run.
    if (OnBeforeExecute) OnBeforeExecute(*this);
    CreateDataEngine();
    // The selection must be set before Count is asked, so that the engine knows it when it counts.
    engine_->SelectedRows = SelectedRecord;
    recordCount_ = engine_->Count();

    auto& fs = FormatSettings;
    // Saved before the first change, because FormatSettings is shared with code outside the
    // export. If an earlier step throws, savedFormats_ is still empty and RestoreRunState leaves
    // the formats alone.
    savedFormats_ = Saved{fs.DecimalSeparator, fs.DateSeparator, fs.TimeSeparator,
                          fs.ThousandSeparator, fs.CurrencyString};
    fs.DecimalSeparator = DataFormats.DecimalSeparator;
    fs.DateSeparator = DataFormats.DateSeparator;
    fs.TimeSeparator = DataFormats.TimeSeparator;
    fs.ThousandSeparator = DataFormats.ThousandSeparator;
    fs.CurrencyString = DataFormats.CurrencyString;

    if (Options.Contains(soDisableControls)) {
        engine_->DisableControls();
        // Counted only after the call has returned, so RestoreRunState enables exactly as often as
        // controls were disabled.
        ++controlsDisabled_;
    }
    if (Options.Contains(soWaitCursor)) {
        ScreenCursor().SetCursor(crHourGlass);
        cursorSet_ = true;
    }
    if (AnimatedStatus) {
        // The engine may report a negative count; the progress window gets 0 as its maximum
        // instead.
        if (recordCount_ < 0) recordCount_ = 0;
        windowShown_ = ShowProcessWindow(KeyGenerator, GetLanguageString(Msg::Exporting),
                                         GetLanguageString(Msg::CancelButton), 0, recordCount_, 0);
    }
    // Remembers whether the caller defined the columns. Generated ones are cleared after the run,
    // so the next run builds them afresh from its own data source.
    columnsGiven_ = Columns.Count() > 0;
    if (!columnsGiven_) engine_->FillColumns(Columns, RightToLeft);
    TotalRowCount = 0;
    visibleColumnCount_ = Columns.VisibleCount();
}

void TTarvexBaseComponent::FinishExport() {
    if (!columnsGiven_) Columns.Clear();
    std::string report;
    if (ProcessCancelled()) {
        report = GetLanguageString(Msg::CancelledByUser);
        ExportState = xsCancelled;
    } else {
        ExportState = xsDone;
        report = GetLanguageString(Msg::ExportedToFile, OutputFileName());
    }
    bool ignored = false;
    // Final call with position equal to total. The abort flag is discarded because the outcome has
    // already been decided.
    if (OnProgress) OnProgress(*this, recordCount_, recordCount_, ignored);
    if (AnimatedStatus && windowShown_) {
        UpdateProcessWindow(report, recordCount_);
        CloseProcessWindow();
        // Cleared so that RestoreRunState does not close the window a second time.
        windowShown_ = false;
    }
    // A failed run never gets here: Execute reports it in its own box.
    if (Options.Contains(soShowMessage) && !AnimatedStatus)
        MessageBoxes().MessageDlg(report, mtInformation, mbOKOnly);
    // A cancelled run has no file to show or send.
    if (ExportState == xsDone) RunActionAfterExport();
    RestoreRunState(); // formats, cursor, controls, engine: the same steps as a failed run
    // Called last, when the previous formats are back and engine_ is null, so the handler cannot
    // rely on the run's engine. A run that fails earlier never reaches this call.
    if (OnAfterExecute) OnAfterExecute(*this);
}

// Puts back what PrepareExport changed, as far as it got.
void TTarvexBaseComponent::RestoreRunState() {
    // Each step below resets its own marker once undone, so a second call, as when OnAfterExecute
    // throws and Execute catches it, does not repeat it.
    if (savedFormats_) {
        auto& fs = FormatSettings;
        fs.DecimalSeparator = savedFormats_->decimal;
        fs.DateSeparator = savedFormats_->date;
        fs.TimeSeparator = savedFormats_->time;
        fs.ThousandSeparator = savedFormats_->thousand;
        fs.CurrencyString = savedFormats_->currency;
        savedFormats_.reset();
    }
    if (cursorSet_) {
        ScreenCursor().SetCursor(crDefault);
        cursorSet_ = false;
    }
    // Must come before FreeDataEngine, since it still needs engine_. A count above 0 implies that
    // PrepareExport had created the engine.
    for (; controlsDisabled_ > 0; --controlsDisabled_)
        engine_->EnableControls();
    if (windowShown_) {
        CloseProcessWindow();
        windowShown_ = false;
    }
    if (engine_ && !columnsGiven_) Columns.Clear();
    FreeDataEngine();
}

// Needs a live engine_ when OnProgress is set, so it may be called only between PrepareExport and
// RestoreRunState.
void TTarvexBaseComponent::ServeProgress(int RecordNumber) {
    if (AnimatedStatus) UpdateProcessWindow(GetLanguageString(Msg::Exporting), RecordNumber);
    if (OnProgress) {
        bool abort = false;
        OnProgress(*this, RecordNumber, engine_->Count(), abort);
        // Only raises the cancel flag, and a handler leaving abort false does not withdraw an
        // earlier cancellation. FinishExport later reads the flag to choose between xsCancelled
        // and xsDone.
        if (abort) SetProcessCancelled(true);
    }
}

void TTarvexBaseComponent::RunActionAfterExport() {
    switch (ActionAfterExport) {
    case aeOpenView:
        if (!Shell().Open(OutputFileName()) && Options.Contains(soShowMessage))
            MessageBoxes().MessageDlg("Die Datei " + OutputFileName() +
                                          " konnte nicht geöffnet werden."_cp1252,
                                      mtError, mbOKOnly);
        break;
    case aeEMail:
        // The null text makes SendMail attach the exported file instead of placing content in the
        // body.
        SendMail(OutputFileName(), nullptr);
        break;
    case aeNone:
        break;
    }
}

// Standard exceptions do not leave this method; callers learn the outcome from ExportState, which
// ends as xsDone, xsCancelled or xsFailed.
void TTarvexBaseComponent::Execute() {
    try {
        PrepareExport();
        if (AnimatedStatus && windowShown_)
            RunInProcessWindow([this] { ExportData(); });
        else
            ExportData();
        FinishExport();
    } catch (const std::exception& e) {
        ExportState = xsFailed;
        // Done before the message box, so the progress window and wait cursor are gone when the
        // user sees the error.
        RestoreRunState();
        if (Options.Contains(soShowMessage))
            MessageBoxes().MessageDlg(GetLanguageString(Msg::ExportFailed) + ": " + e.what(),
                                      mtError, mbOKOnly);
    }
}

// --- value texts -------------------------------------------------------------------------

void AppendQuoted(std::string& Out, std::string_view Text, char Quote) {
    Out += Quote;
    for (char c : Text) {
        Out += c;
        if (c == Quote) Out += c;
    }
    Out += Quote;
}

// Only csASCII_MSDOS selects the OEM code page; the other character sets use the ANSI one.
// CodePageSettings is read on each call, so a change there takes effect at once.
int TTarvexCustomBaseComponent::TextCodePage() const {
    return CharacterSet == csASCII_MSDOS ? CodePageSettings.OemCodePage
                                         : CodePageSettings.AnsiCodePage;
}

std::string ConvertToOem(std::string_view Text) {
    return AnsiToOem(Text);
}

} // namespace velquin
