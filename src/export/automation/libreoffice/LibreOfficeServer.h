#pragma once

#include "export/automation/OleAuto.h"

#include <memory>

namespace velquin {

// The stand-in for the office automation servers: "Excel.Application" and
// "Word.Application" objects whose members are carried out by a private,
// headless LibreOffice reached through its UNO API.
std::shared_ptr<IAutomationServer> MakeLibreOfficeServer();

} // namespace velquin
