/*
 * Holds the one process-wide automation server and sends every request for an automation object to
 * it. The free functions at the end ask whichever server is current and wrap the reference it
 * returns in an OleObject. The default server checks the programmatic identifier, hands the two
 * office identifiers on to a LibreOffice server made on first use, and answers other identifiers
 * with an Error.
 */
#include "export/automation/AutomationServer.h"

#include "platform/Cp1252Literal.h"

#ifdef VELQUIN_WITH_LIBREOFFICE
#include "export/automation/libreoffice/LibreOfficeServer.h"
#endif

namespace velquin {

namespace {

bool IsOfficeApplication(const std::string& progId) {
    return progId == "Excel.Application" || progId == "Word.Application";
}

// What the build offers: the office applications through LibreOffice (when
// it was built with it); no DAO engine, which exists only on Windows.
class DefaultServer : public IAutomationServer {
public:
    OleObjectRef CreateObject(const std::string& ProgId) override {
        return Office(ProgId).CreateObject(ProgId);
    }
    OleObjectRef GetActiveObject(const std::string& ProgId) override {
        return Office(ProgId).GetActiveObject(ProgId);
    }

private:
    IAutomationServer& Office(const std::string& progId) {
        // A prefix match, so that DAO.DBEngine.36 and DAO.DBEngine.35 both get this message; it
        // has to come before the general check, which would call them invalid class strings.
        if (progId.rfind("DAO.DBEngine", 0) == 0)
            throw Error("Die Datenbank-Engine \"" + progId +
                        "\" (DAO) ist unter Linux nicht verfügbar; eine MS-Access-Datenbank "
                        "kann nicht geschrieben werden."_cp1252);
        if (!IsOfficeApplication(progId))
            throw Error("Ungültige Klassenzeichenfolge \""_cp1252 + progId + "\".");
#ifdef VELQUIN_WITH_LIBREOFFICE
        // Made at the first request and kept, so that creating an object and looking for a running
        // one reach the same server.
        if (!office_) office_ = MakeLibreOfficeServer();
        return *office_;
#else
        throw Error("Für \""_cp1252 + progId +
                    "\" braucht Velquin LibreOffice, wurde aber ohne LibreOffice gebaut. "
                    "Installieren Sie die Pakete libreoffice-dev, libreoffice-calc und "
                    "libreoffice-writer und bauen Sie Velquin neu.");
#endif
    }

    std::shared_ptr<IAutomationServer> office_;
};

std::shared_ptr<IAutomationServer>& Current() {
    static std::shared_ptr<IAutomationServer> server = std::make_shared<DefaultServer>();
    return server;
}

} // namespace

IAutomationServer& AutomationServer() {
    return *Current();
}

// The server passed in must not be null, since AutomationServer dereferences it. A reference taken
// from AutomationServer earlier lasts only as long as someone still holds the returned pointer.
std::shared_ptr<IAutomationServer> SetAutomationServer(std::shared_ptr<IAutomationServer> server) {
    return std::exchange(Current(), std::move(server));
}

OleObject CreateOleObject(const std::string& ProgId) {
    return OleObject(AutomationServer().CreateObject(ProgId));
}

OleObject GetActiveOleObject(const std::string& ProgId) {
    return OleObject(AutomationServer().GetActiveObject(ProgId));
}

} // namespace velquin
