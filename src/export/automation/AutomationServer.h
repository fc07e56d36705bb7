#pragma once

#include "export/automation/OleAuto.h"

#include <memory>
#include <string>

namespace velquin {

// The automation server in force. The default reaches "Excel.Application"
// and "Word.Application" through LibreOffice when the build has it, and
// answers every other identifier (the DAO engines among them) with an
// Error that says why it is not available. Tests put a recording server in
// place; setting a server returns the previous one.
IAutomationServer& AutomationServer();
std::shared_ptr<IAutomationServer> SetAutomationServer(std::shared_ptr<IAutomationServer> server);

// A new instance of the server's application or engine.
OleObject CreateOleObject(const std::string& ProgId);
// The running instance, or an empty reference when none runs.
OleObject GetActiveOleObject(const std::string& ProgId);

} // namespace velquin
