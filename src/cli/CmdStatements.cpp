// velquin-cli statements list | add NAME | set STATEMENT --select TEXT --from TEXT |
// delete STATEMENT (a statement by name or key)

#include "app/core/Statements.h"
#include "cli/Commands.h"

#include <memory>

namespace velquin::cli {

void AddStatementsCommand(CLI::App& app, TAction& chosen) {
    CLI::App* statements = AddSubcommand(app, "statements", "Statements zeigen und bearbeiten");
    statements->require_subcommand(1);

    CLI::App* list =
        AddSubcommand(*statements, "list", "Zeigt die Statements als Schl\xFCssel=Name");
    list->callback([&chosen] {
        chosen = [] {
            for (const std::string& entry : TStatementFile().Entries())
                PrintLine(entry);
        };
    });

    auto name = std::make_shared<std::string>();
    CLI::App* add = WritingConfiguration(
        AddSubcommand(*statements, "add", "Legt ein neues, leeres Statement an"));
    add->add_option("NAME", *name, "Name des neuen Statements")->required();
    add->callback([&chosen, name] {
        chosen = [name] {
            std::string text = FromTerminal(*name);
            if (text.empty()) throw UsageError("Der Name darf nicht leer sein");
            if (text.find_first_of("\r\n") != std::string::npos)
                throw UsageError("Der Name darf keinen Zeilenumbruch enthalten");
            TStatementFile file;
            for (const std::string& entry : file.Entries())
                if (entry.substr(TStatementFile::EntryKey(entry).size() + 1) == text)
                    throw UsageError("Es gibt schon ein Statement \"" + text + "\" (Schl\xFC" +
                                     "ssel " + TStatementFile::EntryKey(entry) + ")");
            PrintLine(file.Add(text) + "=" + text);
        };
    });

    struct SetArgs {
        std::string key, select, from;
        CLI::Option* selectOption = nullptr;
        CLI::Option* fromOption = nullptr;
    };
    auto setArgs = std::make_shared<SetArgs>();
    CLI::App* set = WritingConfiguration(
        AddSubcommand(*statements, "set", "Setzt SELECT- und FROM-Teil eines Statements"));
    set->add_option("STATEMENT", setArgs->key, "Name oder Schl\xFCssel des Statements")->required();
    setArgs->selectOption = set->add_option("--select", setArgs->select, "Teil nach SELECT");
    setArgs->fromOption = set->add_option("--from", setArgs->from, "Teil nach FROM");
    set->callback([&chosen, setArgs] {
        chosen = [a = setArgs] {
            if (!a->selectOption->count() && !a->fromOption->count())
                throw UsageError("Es fehlt --select oder --from");
            TStatementFile file;
            const std::string key =
                TStatementFile::EntryKey(FindStatementEntry(file, FromTerminal(a->key)));
            TStatementTexts texts = file.Texts(key);
            if (a->selectOption->count()) texts.Select = FromTerminal(a->select);
            if (a->fromOption->count()) texts.From = FromTerminal(a->from);
            file.Save(key, texts);
        };
    });

    auto deleteKey = std::make_shared<std::string>();
    CLI::App* del =
        WritingConfiguration(AddSubcommand(*statements, "delete", "L\xF6scht ein Statement"));
    del->add_option("STATEMENT", *deleteKey, "Name oder Schl\xFCssel des Statements")->required();
    del->callback([&chosen, deleteKey] {
        chosen = [deleteKey] {
            TStatementFile file;
            file.Delete(
                TStatementFile::EntryKey(FindStatementEntry(file, FromTerminal(*deleteKey))));
        };
    });
}

} // namespace velquin::cli
