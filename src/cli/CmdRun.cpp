// velquin-cli run --statement NAME|KEY --format F[,F...] [--output PATH] [--mail-to LIST]
//                 [--names|--no-names] [--param NAME=VALUE ...] [--seit DATE]
//                 [--schedule NAME] [--skip-empty] [--zip|--gzip] [--notify URL]
//                 [--upload URL]

#include "app/core/ConfigDir.h"
#include "app/core/ExportFormats.h"
#include "app/core/ExportPath.h"
#include "app/core/ResultFetch.h"
#include "app/core/RunFolders.h"
#include "app/core/RunFiles.h"
#include "app/core/RunLog.h"
#include "app/core/RunNotice.h"
#include "app/core/Settings.h"
#include "app/core/SmtpMail.h"
#include "app/core/Statements.h"
#include "app/core/Upload.h"
#include "cli/Commands.h"
#include "cli/TerminalRun.h"
#include "export/formats/Tarvex2XLSX.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <memory>

namespace velquin::cli {

namespace {

struct RunArgs {
    std::vector<std::string> statements; // each queried in turn
    std::string format;
    bool quiet = false;
    std::string output;
    std::string mailTo;
    std::string mailSubject;
    std::string upload;   // the folder the files go to, instead of upload_url
    bool names = false;   // the column names and types, whatever the setting
    bool noNames = false; // none, whatever the setting

    bool skipEmpty = false; // no file and no mail for a result without records
    bool zip = false;       // the run's files packed into one .zip
    bool gzip = false;      // each file as .gz
    std::string notify;     // the webhook told of the outcome

    std::vector<std::string> params; // NAME=VALUE
    std::string since;               // letzter_lauf for this run only
    std::string schedule;            // the schedule whose letzter_lauf mark the run uses
};

// The values of the statement's parameters for this run, checked before
// anything is sent (a missing or unfitting one is a usage error), and whether
// the run was given letzter_lauf.
std::pair<std::vector<TParamValue>, bool>
RunParamValues(const RunArgs& a, const TStatementFile& statements, const std::string& key) {
    const std::vector<TStatementParam> params = statements.Params(key);
    try {
        std::map<std::string, std::string> given;
        for (const std::string& param : a.params) {
            auto [name, value] = SplitAssignment(FromTerminal(param));
            if (!given.emplace(name, value).second)
                throw Error("--param " + name + " ist mehrfach angegeben");
        }
        if (!a.since.empty()) {
            if (given.count(std::string(LastRunParam)))
                throw Error("--seit und --param letzter_lauf schließen sich aus"_cp1252);
            given[std::string(LastRunParam)] = FromTerminal(a.since);
        }
        bool usesMark = false;
        for (const TStatementParam& p : params)
            usesMark = usesMark || p.Name == LastRunParam;
        if (!a.since.empty() && !usesMark)
            throw Error("--seit braucht ein Statement mit dem Parameter :letzter_lauf");
        return {ResolveParams(params, given, statements.LastRun(key, FromTerminal(a.schedule)),
                              LocalToday()),
                given.count(std::string(LastRunParam)) > 0};
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

std::string LoggedValues(const std::vector<TParamValue>& values) {
    std::string text;
    for (const TParamValue& v : values)
        text += (text.empty() ? "" : "; ") + v.Name + "=" + v.Value;
    return text;
}

const TExportFormatInfo& FormatInfo(int index) {
    return ExportFormatTable()[static_cast<size_t>(index)];
}

// The mail of a run's files: one file is named in one sentence; several are
// listed each with its format and records.
TSmtpMessage ExportMail(const RunArgs& a, const TExportNames& names,
                        const std::vector<std::string>& statementNames,
                        const std::vector<TRunFile>& files) {
    auto formatOf = [](const TRunFile& f) {
        return std::string(FormatInfo(f.FormatIndex).EntryText);
    };
    char when[32];
    std::strftime(when, sizeof when, "%d.%m.%Y um %H:%M:%S", &names.Time);
    TSmtpMessage m;
    m.To = SplitAddresses(FromTerminal(a.mailTo));
    m.Subject =
        a.mailSubject.empty() ? "Velquin-Export: " + names.Statement : FromTerminal(a.mailSubject);
    std::string text;
    if (files.size() == 1) {
        text = fmt::format("im Anhang finden Sie den Export des Statements \"{}\" im Format {}: "
                           "{} Datensätze, erstellt am {}."_cp1252,
                           names.Statement, formatOf(files[0]), files[0].Rows, when);
    } else {
        std::string quoted;
        for (const std::string& name : statementNames)
            quoted += (quoted.empty() ? "\"" : ", \"") + name + "\"";
        text = fmt::format("im Anhang finden Sie den Export {} {}, erstellt am {}:\r\n"_cp1252,
                           statementNames.size() == 1 ? "des Statements" : "der Statements",
                           quoted, when);
        for (const TRunFile& f : files) {
            const std::string in =
                f.DeliveredName == f.Name ? "" : " in " + Utf8ToCp1252(f.DeliveredName);
            text += fmt::format("\r\n- {}{} ({}): {} Datensätze"_cp1252, Utf8ToCp1252(f.Name), in,
                                formatOf(f), f.Rows);
        }
    }
    m.Body = "Guten Tag,\r\n\r\n" + text +
             "\r\n\r\nDiese Mail wurde von Velquin automatisch versandt.\r\n";
    for (const TRunFile* f : DeliveredFiles(files))
        m.Attachments.push_back({f->Delivered, f->DeliveredName});
    return m;
}

// The formats of --format: one, or several separated by commas, each once.
std::vector<int> FormatsFromCommandLine(const std::string& utf8) {
    std::vector<int> formats;
    for (const std::string& one : SplitAddresses(utf8)) {
        const int index = FormatFromCommandLine(one);
        if (std::find(formats.begin(), formats.end(), index) != formats.end())
            throw UsageError("Das Format " + FromTerminal(one) + " ist mehrfach angegeben");
        formats.push_back(index);
    }
    if (formats.empty()) return {FormatFromCommandLine(utf8)};
    return formats;
}

// The run downloads into import/ and exports into export/; a folder that is
// missing or closed is said before the server is asked, with the way out.
void CheckFolderOf(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty()) return;
    switch (FolderState(folder)) {
    case TFolderState::Missing:
        throw UsageError("Ordner " + folder + " fehlt – mit mkdir "_cp1252 + folder + " anlegen");
    case TFolderState::NotAFolder:
        throw UsageError(folder + " ist kein Ordner – die Datei umbenennen und mit mkdir "_cp1252 +
                         folder + " den Ordner anlegen");
    case TFolderState::Closed:
        throw UsageError("In den Ordner " + folder +
                         " kann nicht geschrieben werden – mit "_cp1252 + "chmod u+rwx " + folder +
                         " freigeben");
    case TFolderState::Ready:
        break;
    }
}

// The run log's result of a run a signal ended.
constexpr std::string_view kCancelled = "abgebrochen";

// How the run's outcome is told to the notice's webhook.
struct TNoticeTarget {
    std::string Url; // Windows-1252; empty: no notice
    bool Always = false;
};

TNoticeTarget NoticeTarget(const RunArgs& a) {
    TNoticeTarget t{a.notify.empty() ? ReadSetting(SettingsKey, SettingNotifyUrl)
                                     : FromTerminal(a.notify)};
    t.Always = ReadSetting(SettingsKey, SettingNotifyOn) == "immer";
    return t;
}

// The name a mail or an archive gives a file: its own from a pattern, else
// (the format's fixed file) the statement's name and the run's date.
std::string DeliveryName(const std::string& file, bool fromPattern, const TExportNames& names) {
    const std::filesystem::path path(file);
    if (fromPattern) return path.filename().string();
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ExpandExportPath("{statement}-{date}", names) + extension;
}

// A statement of the run, its parameters resolved before anything is sent.
struct TRunStatement {
    std::string Key;
    std::string Name;
    std::vector<TParamValue> Values;
    bool MovesMark = false; // a window given for this run sends the past again; the mark stays
    std::string ServerStart; // the database server's time at its request
};

// Whether the format writes several statements into one workbook, a sheet each.
bool IsWorkbook(int format) {
    return FormatInfo(format).Key == std::string_view("xlsx");
}

void Run(const RunArgs& a) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<int> formats = FormatsFromCommandLine(a.format);
    TStatementFile statementFile;
    std::vector<TRunStatement> statements;
    for (const std::string& wanted : a.statements) {
        const std::string entry = FindStatementEntry(statementFile, FromTerminal(wanted));
        TRunStatement s;
        s.Key = TStatementFile::EntryKey(entry);
        s.Name = entry.substr(s.Key.size() + 1);
        for (const TRunStatement& before : statements)
            if (before.Key == s.Key)
                throw UsageError("Das Statement " + s.Name + " ist mehrfach angegeben");
        statements.push_back(std::move(s));
    }
    // Several statements share one name in the workbook, the archive and the mail.
    std::string runName;
    std::vector<std::string> statementNames;
    for (const TRunStatement& s : statements) {
        runName += (runName.empty() ? "" : "+") + s.Name;
        statementNames.push_back(s.Name);
    }
    const TExportNames names{runName, formats.front(), LocalNow()};
    std::optional<TSmtpSettings> smtp = ReadSmtpSettings();
    if (!a.mailTo.empty() && !smtp)
        throw UsageError("--mail-to braucht die Einstellung smtp_server "
                         "(velquin-cli settings set smtp_server HOST:PORT)");
    CheckMailOptions(a.mailTo, a.mailSubject);
    const bool skipEmpty =
        a.skipEmpty || SettingIsOn(*FindSetting(SettingSkipEmpty),
                                   ReadSetting(SettingsKey, SettingSkipEmpty));
    const TCompression compression = a.zip    ? TCompression::Zip
                                     : a.gzip ? TCompression::Gzip
                                              : CompressionSetting();
    const TNoticeTarget notice = NoticeTarget(a);

    std::optional<TUploadSettings> upload;
    try {
        upload = ReadUploadSettings(FromTerminal(a.upload));
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    // The export files: per format one workbook, or one file per statement.
    // Their place: the pattern of --output or of the export_path setting,
    // else each format's fixed file; no two may be one file.
    const std::string pattern = a.output.empty() ? ExportPathSetting() : a.output;
    const bool several = statements.size() > 1;
    std::vector<TRunFile> files;
    std::vector<std::string> patterned; // by file; empty: the format's fixed file
    try {
        for (const TRunStatement& s : statements)
            for (int index : formats) {
                const bool workbook = several && IsWorkbook(index);
                if (workbook && &s != &statements.front()) continue;
                if (several && !workbook && pattern.find("{statement}") == std::string::npos)
                    throw Error(fmt::format(
                        "Mehrere Statements schreiben im Format {} je eine Datei: der Exportpfad "
                        "(--output oder export_path) braucht dafür {{statement}}"_cp1252,
                        FormatInfo(index).Key));
                const TExportNames fileNames{workbook ? runName : s.Name, index, names.Time};
                TRunFile& f = files.emplace_back();
                f.Statement = workbook ? runName : s.Name;
                f.FormatIndex = index;
                patterned.push_back(pattern.empty() ? std::string()
                                                    : ExpandExportPath(pattern, fileNames));
            }
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    auto target = [&](size_t i) {
        return patterned[i].empty() ? std::string(FormatInfo(files[i].FormatIndex).FileName)
                                    : patterned[i];
    };
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (target(i) == target(j))
                throw UsageError(fmt::format("Die Formate {} und {} schreiben beide {} – im "
                                             "Exportpfad (--output) {{format}} oder {{ext}} "
                                             "verwenden"_cp1252,
                                             FormatInfo(files[j].FormatIndex).Key,
                                             FormatInfo(files[i].FormatIndex).Key,
                                             Utf8ToCp1252(target(i))));
    for (TRunStatement& s : statements) {
        const auto [values, markGiven] = RunParamValues(a, statementFile, s.Key);
        bool usesMark = false;
        for (const TParamValue& v : values)
            usesMark = usesMark || v.Name == LastRunParam;
        s.Values = values;
        s.MovesMark = usesMark && !markGiven;
    }
    CheckFolderOf(std::string(LocalResultFile));
    // A pattern's folders are made; the fixed file's folder must be there.
    if (pattern.empty())
        for (int index : formats)
            CheckFolderOf(FormatInfo(index).FileName);

    TTerminalRun run(a.quiet);
    TRunWorkflow& wf = run.Workflow;
    for (TRunFile& f : files)
        f.Path = f.Delivered = wf.Components[f.FormatIndex].OutputFileName();
    TRunLogEntry logged;
    logged.Time = names.Time;
    bool skipped = false; // an empty result left out (skip_empty)
    // Every run ends with a line per file in the run log, whatever its
    // outcome, and with the notice when one is asked for.
    auto finish = [&](const std::string& result, const char* outcome) {
        run.LogWhenEnded({}, {}); // the run's own lines follow
        try {
            for (const TRunFile& f : files) {
                logged.Statement = f.Statement;
                logged.Format = FormatInfo(f.FormatIndex).Key;
                logged.Rows = f.Rows;
                logged.File = skipped ? std::string() : Utf8ToCp1252(f.Delivered);
                logged.Result = result;
                logged.Params.clear();
                for (const TRunStatement& s : statements)
                    if (s.Name == f.Statement) logged.Params = LoggedValues(s.Values);
                AppendRunLog(logged);
            }
        } catch (const Error& e) {
            PrintErrorLine(std::string("Warnung: ") + e.what());
        }
        const bool failed = outcome != std::string_view("ok") && outcome != std::string_view("leer");
        if (notice.Url.empty() || (!failed && !notice.Always)) return;
        TRunNotice n;
        n.Statement = runName;
        n.Result = outcome;
        if (failed) n.Message = result;
        for (int index : formats)
            n.Format += (n.Format.empty() ? "" : ",") + std::string(FormatInfo(index).Key);
        for (const TRunFile& f : files)
            if (f.FormatIndex == formats.front()) n.Rows += f.Rows;
        if (!failed && !skipped)
            for (const TRunFile* f : DeliveredFiles(files))
                n.Files.push_back(f->Delivered);
        n.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        try {
            SendRunNotice(notice.Url, n);
        } catch (const Error& e) {
            PrintErrorLine("Hinweis: Die Benachrichtigung an " + notice.Url +
                           " kam nicht an: "_cp1252 + e.what());
        }
    };
    // With more than one file, each export holds its files back; all are put
    // in place once every statement is written, or none.
    std::vector<std::unique_ptr<TAtomicFile>> held;
    try {
        // Each file's place and name; a statement's own files are set again
        // before its run, as its formats' components write one after another.
        for (size_t i = 0; i < files.size(); ++i) {
            TTarvexBaseComponent& component = wf.Components[files[i].FormatIndex];
            if (!patterned[i].empty()) UseExportFile(component, patterned[i]);
            files[i].Path = files[i].Delivered = component.OutputFileName();
            files[i].Name = files[i].DeliveredName = DeliveryName(
                files[i].Path, !patterned[i].empty(),
                TExportNames{files[i].Statement, files[i].FormatIndex, names.Time});
        }
        // A signal before the export ends the run at once, logged as cancelled.
        TRunLogEntry cancelled = logged;
        cancelled.Statement = files.front().Statement;
        cancelled.Format = FormatInfo(formats.front()).Key;
        cancelled.File = Utf8ToCp1252(files.front().Path);
        cancelled.Result = kCancelled;
        cancelled.Params = LoggedValues(statements.front().Values);
        EnsureParentDirectory(RunLogFile());
        run.LogWhenEnded(RunLogFile(), RunLogLine(cancelled));
        // The components' e-mail action goes by SMTP too, without a window.
        if (smtp) SetMail(std::make_shared<TSmtpMail>(*smtp));
        wf.FirstShow();
        wf.StatementChosen = wf.FormatChosen = true;
        wf.ExportIndex = formats.front();
        wf.MoreExports.assign(formats.begin() + 1, formats.end());
        // Several statements are left out only when every result is empty.
        wf.SkipEmpty = skipEmpty && !several;
        wf.ColumnNames = a.names || (!a.noNames && ColumnNamesSetting());
        if (files.size() > 1)
            for (int index : formats)
                if (auto* cells = dynamic_cast<TTarvexToCellFile*>(&wf.Components[index]))
                    cells->HeldFiles = &held;
        for (TRunStatement& s : statements) {
            const bool last = &s == &statements.back();
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i].Statement == s.Name && !patterned[i].empty())
                    UseExportFile(wf.Components[files[i].FormatIndex], patterned[i]);
            for (int index : formats)
                if (several && IsWorkbook(index)) {
                    auto& book = dynamic_cast<TTarvexToXLSX&>(wf.Components[index]);
                    book.SheetName = s.Name;
                    book.KeepWorkbookOpen = !last;
                }
            wf.ResultName = s.Name;
            wf.ParamValues = s.Values;
            wf.Run(statementFile.Texts(s.Key));
            s.ServerStart = wf.ServerStart;
            for (TRunFile& f : files)
                if (f.Statement == s.Name) f.Rows = wf.LoadedRecords;
                else if (f.Statement == runName && several) f.Rows += wf.LoadedRecords;
            if (last || !wf.ExportsDone()) break;
            run.ForgetMessages();
        }
        if (const int code = run.Finish(); code != ExitOk) {
            held.clear();
            // The reason: the export's own report, else the log's last line.
            const TStringList& lines = run.Log.Lines();
            finish(code > 128                  ? std::string(kCancelled)
                   : !run.Messages().empty() ? run.Messages().back()
                   : lines.Count() > 0       ? lines[lines.Count() - 1]
                                             : std::string("Fehler"),
                   code > 128 ? "abgebrochen" : "fehler");
            throw ExitWith(code);
        }
        int rows = 0;
        for (const TRunFile& f : files)
            rows += f.Rows;
        skipped = wf.SkippedEmpty() || (several && skipEmpty && rows == 0);
        if (skipped) held.clear();
        PutInPlace(held);
        if (!a.quiet && rows == 0)
            PrintErrorLine("Das Ergebnis ist leer (0 Datensätze)."_cp1252);
        if (skipped) {
            if (!a.quiet) PrintErrorLine("Keine Exportdatei und keine Mail (skip_empty)");
        } else {
            const std::string zipFile =
                (std::filesystem::path(files.front().Path).parent_path() /
                 (ExpandExportPath("{statement}-{date}", names) + ".zip"))
                    .string();
            CompressRunFiles(files, compression, zipFile);
            // The run's files are final here: the mail and the notice take
            // them from this list.
            if (!a.quiet)
                for (const TRunFile* f : DeliveredFiles(files))
                    PrintErrorLine("Exportdatei: " + Utf8ToCp1252(f->Delivered));
            if (upload) {
                std::vector<std::string> delivered;
                for (const TRunFile* f : DeliveredFiles(files))
                    delivered.push_back(f->Delivered);
                UploadFiles(*upload, delivered, run.Log);
            }
            if (!a.mailTo.empty()) {
                SendSmtpMail(*smtp, ExportMail(a, names, statementNames, files));
                if (!a.quiet) PrintErrorLine("Mail an " + FromTerminal(a.mailTo) + " gesendet");
            }
        }
        // The marks move only now that the export is written and delivered.
        for (const TRunStatement& s : statements)
            if (s.MovesMark) statementFile.SaveLastRun(s.Key, FromTerminal(a.schedule), s.ServerStart);
    } catch (const Error& e) {
        held.clear();
        finish(std::string("Fehler: ") + e.what(), "fehler");
        throw;
    }
    finish(skipped ? "leer: keine Datei" : "OK", skipped ? "leer" : "ok");
}

} // namespace

std::string FindStatementEntry(const TStatementFile& file, const std::string& wanted) {
    std::vector<std::string> named, otherCase;
    const std::string lower = AnsiLowerCase(wanted);
    for (const std::string& entry : file.Entries()) {
        const std::string key = TStatementFile::EntryKey(entry);
        if (key == wanted) return entry;
        const std::string name = entry.substr(key.size() + 1);
        if (name == wanted) named.push_back(entry);
        else if (AnsiLowerCase(name) == lower) otherCase.push_back(entry);
    }
    // The name as written goes first; in another case it must name one only.
    if (named.empty()) named = std::move(otherCase);
    if (named.size() == 1) return named.front();
    if (named.empty())
        throw UsageError("Es gibt kein Statement \"" + wanted + "\" (velquin-cli statements list)");
    std::string keys;
    for (const std::string& entry : named)
        keys += (keys.empty() ? "" : ", ") + TStatementFile::EntryKey(entry);
    throw UsageError("Es gibt mehrere Statements \"" + wanted + "\", mit den Schlüsseln "_cp1252 +
                     keys + "; bitte den Schlüssel angeben"_cp1252);
}

void CheckMailOptions(const std::string& mailTo, const std::string& mailSubject) {
    try {
        for (const std::string& to : SplitAddresses(FromTerminal(mailTo)))
            CheckMailAddress("--mail-to", to);
        CheckMailText("--mail-subject", FromTerminal(mailSubject));
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

void AddRunCommand(CLI::App& app, TAction& chosen) {
    auto a = std::make_shared<RunArgs>();
    CLI::App* cmd = AddSubcommand(app, "run",
                                  "Ein Lauf: Statement an das Gateway, Ergebnis per FTP laden "
                                  "und exportieren (in den Ordnern import und export)");
    cmd->add_option("--statement", a->statements,
                    "Name oder Schlüssel des Statements; mehrmals angegeben wird jedes "
                    "abgefragt (XLSX: ein Blatt je Statement in einer Mappe)"_cp1252)
        ->required()
        ->type_name("NAME")
        ->allow_extra_args(false);
    cmd->add_option("--format", a->format,
                    "Exportformat: Name oder Nummer der Formatliste; mehrere durch Kommas "
                    "getrennt schreiben dasselbe Ergebnis in jedes")
        ->required()
        ->type_name("FORMAT");
    cmd->add_option("--output", a->output,
                    "Exportdatei statt export/Export.EXT, mit den Platzhaltern {statement}, "
                    "{format}, {date}, {time} und {ext}; fehlende Ordner werden angelegt "
                    "(Vorgabe: die Einstellung export_path)")
        ->type_name("PFAD");
    cmd->add_option("--mail-to", a->mailTo,
                    "Schickt die Exportdatei per SMTP an diese Adressen (durch Kommas getrennt)")
        ->type_name("ADRESSEN");
    cmd->add_option("--mail-subject", a->mailSubject,
                    "Betreff der Mail (Vorgabe: Velquin-Export: und der Name des Statements)")
        ->type_name("TEXT");
    cmd->add_option("--upload", a->upload,
                    "Legt die Exportdatei per SFTP, FTPS oder WebDAV (HTTPS) in diesen Ordner, "
                    "z. B. sftp://host/ordner/ (Vorgabe: die Einstellung upload_url)")
        ->type_name("URL");
    auto* names = cmd->add_flag("--names", a->names,
                                "Spaltennamen und Typen der Datenbank ü"_cp1252
                                "bernehmen (Vorgabe: die Einstellung column_names)");
    cmd->add_flag("--no-names", a->noNames, "Ohne Spaltennamen und Typen (F1 … Fn, Text)"_cp1252)
        ->excludes(names);
    cmd->add_option("--param", a->params,
                    "Wert eines Parameters des Statements, z. B. von=2026-01-01 oder bis=heute "
                    "(Vorgabe: die Vorgabe des Parameters)")
        ->type_name("NAME=WERT")
        ->allow_extra_args(false);
    cmd->add_option("--seit,--since", a->since,
                    "Schickt :letzter_lauf mit diesem Datum oder Zeitpunkt, ohne die Marke zu "
                    "verschieben (ein vergangener Zeitraum noch einmal)")
        ->type_name("DATUM");
    cmd->add_option("--schedule", a->schedule,
                    "Die Marke :letzter_lauf dieses Zeitplans statt der des Statements")
        ->type_name("NAME");
    cmd->add_flag("--skip-empty", a->skipEmpty,
                  "Bei leerem Ergebnis keine Datei und keine Mail (Vorgabe: die Einstellung "
                  "skip_empty)");
    auto* zip = cmd->add_flag("--zip", a->zip,
                              "Alle Dateien des Laufs in ein .zip mit Name des Statements und "
                              "Datum (Vorgabe: die Einstellung compress)");
    cmd->add_flag("--gzip", a->gzip,
                  "Jede Datei als .gz (Vorgabe: die Einstellung compress)")
        ->excludes(zip);
    cmd->add_option("--notify", a->notify,
                    "Meldet das Ergebnis per HTTP POST (JSON) an diese Adresse, bei Fehlern oder "
                    "mit notify_on=immer bei jedem Lauf (Vorgabe: die Einstellung notify_url)")
        ->type_name("URL");
    cmd->add_flag(
        "--quiet", a->quiet,
        "Ohne Fortschrittsbalken, LogBuch und Erfolgsmeldung (Fehler werden immer gemeldet)");
    cmd->footer(FormatList());
    cmd->callback([&chosen, a] { chosen = [a] { Run(*a); }; });
}

} // namespace velquin::cli
