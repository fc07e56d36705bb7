// velquin-cli statements list | add NAME | show STATEMENT |
// set STATEMENT [--select TEXT] [--from TEXT] [--param NAME:KIND[=DEFAULT] ...] |
// delete STATEMENT (a statement by name or key)

#include "app/core/Statements.h"
#include "cli/Commands.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <set>

namespace velquin::cli {

namespace {

// The texts, the parameters and the marks of a statement.
void Show(const std::string& wanted) {
    // Lists, adds, shows, changes and deletes statements, each action opening its own
    // TStatementFile when it runs. An entry has the form "key=name"; user input is resolved to
    // such an entry by FindStatementEntry, and EntryKey then cuts out the key that the file's
    // methods work with. Texts mark their parameters as :NAME, while kinds and defaults are
    // declared separately, so changing a statement has to keep the two in step. For that, set
    // works out texts and declarations in full before it saves either.
    TStatementFile file;
    const std::string entry = FindStatementEntry(file, wanted);
    const std::string key = TStatementFile::EntryKey(entry);
    const TStatementTexts texts = file.Texts(key);
    PrintLine(entry);
    PrintLine("SELECT " + texts.Select);
    PrintLine("FROM " + texts.From);
    // Starts from the names marked in the texts and adds what is declared about them, so the
    // parameters are shown as a run would see them.
    for (const TStatementParam& p :
         ParamsOfTexts(texts.Select, texts.From, file.DeclaredParams(key)))
        PrintLine(fmt::format("Parameter :{} ({}), {}", p.Name, KindInfo(p.Kind).Name,
                              p.Default ? "Vorgabe " + *p.Default : std::string("ohne Vorgabe")));
    // A statement can have several marks, one for each schedule; an empty schedule name gets the
    // line without the bracket.
    for (const auto& [schedule, time] : file.LastRuns(key))
        PrintLine(schedule.empty() ? "Letzter Lauf " + time
                                   : "Letzter Lauf (Zeitplan " + schedule + ") " + time);
}

// The declarations after --param: each replaces the one of its name; only
// names marked in the texts may be declared, and declarations of names no
// longer marked go.
std::vector<TStatementParam> DeclaredAfter(const TStatementFile& file, const std::string& key,
                                           const TStatementTexts& texts,
                                           const std::vector<std::string>& given) {
    std::vector<TStatementParam> declared = file.DeclaredParams(key);
    // Names given in this call. They are kept apart because an unmarked one among them is an
    // error, while an older declaration that lost its mark is dropped silently.
    std::set<std::string> named;
    for (const std::string& text : given) {
        TStatementParam param;
        try {
            param = ParseParamDeclaration(FromTerminal(text));
        } catch (const Error& e) {
            throw UsageError(e.what());
        }
        // Erasing before adding keeps names unique, and the last one wins: after von:text and
        // von:datum only the datum declaration is left.
        std::erase_if(declared, [&](const TStatementParam& d) { return d.Name == param.Name; });
        declared.push_back(param);
        named.insert(param.Name);
    }
    // Read from the new texts without declarations, since only the marks count here.
    const std::vector<TStatementParam> marked = ParamsOfTexts(texts.Select, texts.From, {});
    const auto isMarked = [&](const std::string& name) {
        return std::any_of(marked.begin(), marked.end(),
                           [&](const TStatementParam& m) { return m.Name == name; });
    };
    // Runs before the clean-up below, which would otherwise remove a mistyped declaration without
    // a word.
    for (const std::string& name : named)
        if (!isMarked(name))
            throw UsageError("Die Texte des Statements nennen :" + name +
                             " nicht; --select oder --from mit :" + name + " setzen");
    // If a new FROM part no longer contains :bis, for instance, the stored declaration of bis goes
    // here.
    std::erase_if(declared, [&](const TStatementParam& d) { return !isMarked(d.Name); });
    return declared;
}

} // namespace

void AddStatementsCommand(CLI::App& app, TAction& chosen) {
    CLI::App* statements = AddSubcommand(app, "statements", "Statements zeigen und bearbeiten");
    statements->require_subcommand(1);

    CLI::App* list =
        AddSubcommand(*statements, "list", "Zeigt die Statements als Schlüssel=Name"_cp1252);
    list->callback([&chosen] {
        chosen = [] {
            for (const std::string& entry : TStatementFile().Entries())
                PrintLine(entry);
        };
    });

    // Shared with the closure, because the parser fills it after this function has returned.
    auto name = std::make_shared<std::string>();
    CLI::App* add = WritingConfiguration(
        AddSubcommand(*statements, "add", "Legt ein neues, leeres Statement an"));
    add->add_option("NAME", *name, "Name des neuen Statements")->required();
    add->callback([&chosen, name] {
        chosen = [name] {
            std::string text = FromTerminal(*name);
            if (text.empty()) throw UsageError("Der Name darf nicht leer sein");
            // An entry is shown as one line, key=name; a line break in the name would tear it
            // apart.
            if (text.find_first_of("\r\n") != std::string::npos)
                throw UsageError("Der Name darf keinen Zeilenumbruch enthalten");
            TStatementFile file;
            // The name begins after the key and the equals sign: for "12=Umsatz" the key has 2
            // characters and the name starts at position 3. The comparison is exact, so names that
            // differ only in case may stand side by side.
            for (const std::string& entry : file.Entries())
                if (entry.substr(TStatementFile::EntryKey(entry).size() + 1) == text)
                    throw UsageError("Es gibt schon ein Statement \"" + text +
                                     "\" (Schlüssel "_cp1252 + TStatementFile::EntryKey(entry) +
                                     ")");
            // Add returns the new key; the output has the form that list prints, so a script can
            // take the key from it.
            PrintLine(file.Add(text) + "=" + text);
        };
    });

    auto shown = std::make_shared<std::string>();
    CLI::App* show = AddSubcommand(*statements, "show",
                                   "Zeigt SELECT- und FROM-Teil, die Parameter und die Marken "
                                   "des letzten Laufs");
    show->add_option("STATEMENT", *shown, "Name oder Schlüssel des Statements"_cp1252)->required();
    show->callback([&chosen, shown] { chosen = [shown] { Show(FromTerminal(*shown)); }; });

    struct SetArgs {
        std::string key, select, from;
        std::vector<std::string> params;
        // These two tell an option given with an empty text from one that is missing, so --select
        // "" empties the part instead of leaving it alone.
        CLI::Option* selectOption = nullptr;
        CLI::Option* fromOption = nullptr;
    };
    auto setArgs = std::make_shared<SetArgs>();
    CLI::App* set = WritingConfiguration(
        AddSubcommand(*statements, "set", "Setzt SELECT- und FROM-Teil eines Statements"));
    set->add_option("STATEMENT", setArgs->key, "Name oder Schlüssel des Statements"_cp1252)
        ->required();
    setArgs->selectOption = set->add_option("--select", setArgs->select, "Teil nach SELECT");
    setArgs->fromOption = set->add_option("--from", setArgs->from, "Teil nach FROM");
    // Takes one value per --param, so that the statement's name may follow it without being read
    // as another declaration.
    set->add_option("--param", setArgs->params,
                    "Ein Parameter :NAME der Texte mit seiner Art (text, ganzzahl, dezimal, "
                    "datum, zeitpunkt) und einer Vorgabe, z. B. von:datum=monatsanfang-1")
        ->type_name("NAME:ART[=VORGABE]")
        ->allow_extra_args(false);
    set->callback([&chosen, setArgs] {
        chosen = [a = setArgs] {
            // Checked before the file is opened, as there would be nothing to change.
            if (!a->selectOption->count() && !a->fromOption->count() && a->params.empty())
                throw UsageError("Es fehlt --select, --from oder --param");
            TStatementFile file;
            const std::string key =
                TStatementFile::EntryKey(FindStatementEntry(file, FromTerminal(a->key)));
            // Begins with the stored texts, so a part that is not given keeps its content.
            TStatementTexts texts = file.Texts(key);
            if (a->selectOption->count()) texts.Select = FromTerminal(a->select);
            if (a->fromOption->count()) texts.From = FromTerminal(a->from);
            // A statement without declarations keeps its lines as they are.
            const bool declares = !a->params.empty() || !file.DeclaredParams(key).empty();
            // Uses the texts as they will be, so a new :von and its declaration can come in the
            // same call. It may throw and therefore stands before the first save: a refused
            // declaration leaves the statement untouched.
            const std::vector<TStatementParam> declared =
                declares ? DeclaredAfter(file, key, texts, a->params)
                         : std::vector<TStatementParam>{};
            file.Save(key, texts);
            // Also called with an empty list, when the last declaration has lost its mark;
            // skipping it then would leave the old one in the file.
            if (declares) file.SaveParams(key, declared);
        };
    });

    auto deleteKey = std::make_shared<std::string>();
    CLI::App* del =
        WritingConfiguration(AddSubcommand(*statements, "delete", "Löscht ein Statement"_cp1252));
    del->add_option("STATEMENT", *deleteKey, "Name oder Schlüssel des Statements"_cp1252)
        ->required();
    del->callback([&chosen, deleteKey] {
        chosen = [deleteKey] {
            TStatementFile file;
            // An unknown or ambiguous name throws while the argument is worked out, so Delete is
            // not reached.
            file.Delete(
                TStatementFile::EntryKey(FindStatementEntry(file, FromTerminal(*deleteKey))));
        };
    });
}

} // namespace velquin::cli
