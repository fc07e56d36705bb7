#pragma once

#include "app/core/RunWorkflow.h"
#include "app/core/StatementParams.h"
#include "app/core/Statements.h"

#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace velquin::gui {

// Asks for the values of a statement's parameters before a run: one field
// per parameter with its kind, and what the date expressions are. OK checks
// every value against its kind and stays open on a wrong one; Esc cancels.
class TParamDialog : public QDialog {
    Q_OBJECT
public:
    TParamDialog(QWidget* parent, const std::string& statement,
                 const std::vector<TStatementParam>& params,
                 const std::map<std::string, std::string>& values);

    std::vector<QLineEdit*> Fields; // in the order of the parameters
    // The fields' texts by parameter name.
    std::map<std::string, std::string> Values() const;

    void accept() override;

private:
    std::vector<TStatementParam> params_;
};

// Plays the user in the GUI tests: gets the shown dialog and returns its
// result instead of a modal loop. Returns the previous hook.
using TParamDialogHook = std::function<int(TParamDialog&)>;
TParamDialogHook SetParamDialogHook(TParamDialogHook hook);

// Before a desktop run of the statement `key`: asks for the values of its
// parameters (but letzter_lauf, whose mark the run uses), prefilled with the
// values given here last time or the defaults, keeps them for the next
// time and sets the run's ParamValues. False when the user cancelled.
bool AskRunParams(QWidget* parent, TStatementFile& statements, const std::string& key,
                  const std::string& name, TRunWorkflow& workflow);

// After a desktop run: a run that exported and used letzter_lauf moves the
// statement's mark to the server's start time.
void FinishParamRun(TStatementFile& statements, const std::string& key,
                    const TRunWorkflow& workflow);

} // namespace velquin::gui
