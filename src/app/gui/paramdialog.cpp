/*
 * Collects the values a statement's parameters need before a desktop run and moves the statement's
 * mark after it. AskRunParams comes first: it chooses what to ask, prefills and runs the dialog,
 * stores the typed texts and resolves them into the workflow. The dialog itself holds texts, and
 * its accept() tests them without keeping the parsed results. FinishParamRun belongs after the
 * run, since it reads the export state and the ParamValues from that same workflow.
 */
#include "app/gui/paramdialog.h"

#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <fmt/format.h>

namespace velquin::gui {

namespace {

// The static is built at the first call and shared by SetParamDialogHook and AskRunParams. While
// it is empty, the dialog runs modally.
TParamDialogHook& Hook() {
    static TParamDialogHook hook;
    return hook;
}

constexpr const char* kExplanation =
    "Datum: 2026-01-31 oder 31.01.2026, oder heute, gestern, heute-7, wochenanfang (Montag), "
    "monatsanfang, monatsanfang-1 (Erster des Vormonats), monatsende, jahresanfang; "
    "ausgewertet beim Start des Laufs. Zeitpunkt: ein Datum mit Uhrzeit (2026-01-31 13:45). "
    "Dezimalzahlen mit Komma oder Punkt.";

} // namespace

// Fields gets one entry per parameter in the same order, so Fields[i] belongs to params_[i].
// Values() and accept() index both by that rule.
TParamDialog::TParamDialog(QWidget* parent, const std::string& statement,
                           const std::vector<TStatementParam>& params,
                           const std::map<std::string, std::string>& values)
    : QDialog(parent), params_(params) {
    setObjectName("ParamDialog");
    setWindowTitle(ToQt("Parameter für "_cp1252 + statement));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const TStatementParam& p : params) {
        auto* field = new QLineEdit(this);
        field->setObjectName(ToQt("param_" + p.Name));
        if (auto v = values.find(p.Name); v != values.end()) field->setText(ToQt(v->second));
        form->addRow(ToQt(fmt::format(":{} ({})", p.Name, KindInfo(p.Kind).Name)), field);
        Fields.push_back(field);
    }
    layout->addLayout(form);
    auto* explanation = new QLabel(ToQt(kExplanation), this);
    explanation->setObjectName("Explanation");
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQt("Abbrechen"));
    // QDialog::accept is virtual, so OK reaches the override below and its checks run before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// The texts are returned as typed, empty ones included. An expression such as heute-7 therefore
// stays an expression when it is saved, and is evaluated again at the next run.
std::map<std::string, std::string> TParamDialog::Values() const {
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < params_.size(); ++i)
        values[params_[i].Name] = FromQt(Fields[i]->text());
    return values;
}

// Stops at the first wrong field, shows its message and puts the focus there. Returning without
// the base call keeps the dialog open.
void TParamDialog::accept() {
    const std::map<std::string, std::string> values = Values();
    for (size_t i = 0; i < params_.size(); ++i) {
        const std::string& value = values.at(params_[i].Name);
        try {
            if (value.empty() && params_[i].Kind != TParamKind::Text)
                throw Error(fmt::format("Der Parameter :{} braucht einen Wert: {}", params_[i].Name,
                                        KindInfo(params_[i].Kind).Form));
            // The result is dropped; the call is made for the Error it raises when the text does
            // not fit the kind.
            ParamValue(params_[i], value, LocalToday());
        } catch (const Error& e) {
            ShowMessageBox({"Fehler", e.what(), mtError, mbOKOnly});
            Fields[i]->setFocus();
            return;
        }
    }
    QDialog::accept();
}

TParamDialogHook SetParamDialogHook(TParamDialogHook hook) {
    // After the swap the parameter holds the previous hook, ready to be returned.
    std::swap(Hook(), hook);
    return hook;
}

bool AskRunParams(QWidget* parent, TStatementFile& statements, const std::string& key,
                  const std::string& name, TRunWorkflow& workflow) {
    // Cleared before any return, so neither a cancelled dialog nor a run without parameters keeps
    // the values of an earlier run.
    workflow.ParamValues.clear();
    // A run that will not start asks nothing.
    if (key.empty() || !workflow.StatementChosen || !workflow.FormatChosen) return true;
    const std::vector<TStatementParam> params = statements.Params(key);
    std::vector<TStatementParam> asked;
    for (const TStatementParam& p : params)
        if (p.Name != LastRunParam) asked.push_back(p);
    std::map<std::string, std::string> given;
    if (!asked.empty()) {
        const std::map<std::string, std::string> last = statements.DesktopValues(key);
        std::map<std::string, std::string> shown;
        for (const TStatementParam& p : asked) {
            // The last value wins over the default, even when it is empty: with heute-7 saved and
            // heute as default, the field shows heute-7.
            if (auto v = last.find(p.Name); v != last.end())
                shown[p.Name] = v->second;
            else if (p.Default)
                shown[p.Name] = *p.Default;
        }
        TParamDialog dialog(parent, name, asked, shown);
        const int result = Hook() ? Hook()(dialog) : dialog.exec();
        if (result != QDialog::Accepted) return false;
        given = dialog.Values();
        statements.SaveDesktopValues(key, given);
    }
    // Takes the full list, not just the asked parameters, so that letzter_lauf is resolved too,
    // from the stored mark.
    workflow.ParamValues = ResolveParams(params, given, statements.LastRun(key), LocalToday());
    return true;
}

void FinishParamRun(TStatementFile& statements, const std::string& key,
                    const TRunWorkflow& workflow) {
    // Without a valid export entry that ended done, the mark stays where it was.
    if (workflow.ExportIndex < 0 || workflow.ExportIndex >= workflow.Components.Count()) return;
    if (workflow.Components[workflow.ExportIndex].ExportState != xsDone) return;
    for (const TParamValue& v : workflow.ParamValues)
        if (v.Name == LastRunParam && !workflow.ServerStart.empty())
            statements.SaveLastRun(key, "", workflow.ServerStart);
}

} // namespace velquin::gui
