#include "export/automation/libreoffice/LibreOfficeServer.h"

#include "export/automation/libreoffice/UnoSupport.h"

#include <map>

namespace velquin {

namespace {

// Application objects stand in for the office applications. An instance
// "runs" (GetActiveObject finds it) while someone holds it and it has not
// been quit, like an application in the running-object table.
class LibreOfficeServer : public IAutomationServer {
public:
    OleObjectRef CreateObject(const std::string& ProgId) override {
        OleObjectRef app = ProgId == "Excel.Application" ? office::MakeCalcApplication()
                                                         : office::MakeWriterApplication();
        running_[ProgId] = app;
        return app;
    }
    OleObjectRef GetActiveObject(const std::string& ProgId) override {
        OleObjectRef app = running_[ProgId].lock();
        return app && !office::ApplicationQuit(app) ? app : nullptr;
    }

private:
    std::map<std::string, std::weak_ptr<IDispatchObject>> running_;
};

} // namespace

std::shared_ptr<IAutomationServer> MakeLibreOfficeServer() {
    return std::make_shared<LibreOfficeServer>();
}

} // namespace velquin
