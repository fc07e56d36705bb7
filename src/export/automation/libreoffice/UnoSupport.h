#pragma once

// Shared pieces of the LibreOffice stand-ins: the private office process, the
// text and file name conversions, and the base of the objects that carry out
// automation members on the office's UNO API.

#include "export/automation/OleAuto.h"

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <memory>
#include <rtl/ustring.hxx>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velquin::office {

namespace uno = com::sun::star::uno;

// The headless LibreOffice of this process, started with a private profile
// and reached through a named pipe. It runs while anyone holds it and is
// ended when the last holder lets go.
class Office {
public:
    // The running office, or a newly started one.
    static std::shared_ptr<Office> Acquire();
    ~Office();
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    const uno::Reference<uno::XComponentContext>& Context() const { return context_; }
    // Loads a document into a hidden frame: a file, a template (as a new
    // untitled document) or "private:factory/scalc" and the like.
    uno::Reference<com::sun::star::lang::XComponent> Load(const rtl::OUString& url,
                                                          bool asTemplate = false);

private:
    Office() = default;
    void Start();

    pid_t pid_ = -1;
    uno::Reference<uno::XComponentContext> context_;
    uno::Reference<com::sun::star::frame::XDesktop2> desktop_;
};

// Windows-1252 text to UNO text and back.
rtl::OUString ToUno(const std::string& text);
std::string FromUno(const rtl::OUString& text);
// A file name (relative to the current folder) as a file URL.
rtl::OUString FileUrl(const std::string& name);

// One invocation as an object sees it.
struct Request {
    std::string Member; // as invoked
    std::string Name;   // in lower case
    OleInvokeKind Kind;
    const std::vector<OleArg>& Args;

    bool Is(const char* name) const { return Name == name; }
    bool IsPut() const { return Kind == OleInvokeKind::Put; }
    // The put value.
    const OleVariant& Value() const;
    // Argument `position` (not counting the put value), or the named
    // argument `name`; nullptr when neither is given.
    const OleVariant* Find(size_t position, const char* name = nullptr) const;
    // The same, raising an Error when it is missing.
    const OleVariant& Arg(size_t position, const char* name = nullptr) const;
    int Int(size_t position, const char* name = nullptr) const;
    std::string Text(size_t position, const char* name = nullptr) const;
};

// Base of the stand-in objects: members are found ignoring letter case, and
// failures of the office become Errors with its message.
class Dispatch : public IDispatchObject, public std::enable_shared_from_this<Dispatch> {
public:
    explicit Dispatch(std::string className) : className_(std::move(className)) {}
    OleVariant Invoke(const std::string& Member, OleInvokeKind Kind,
                      const std::vector<OleArg>& Args) final;

protected:
    // Carries out one member; Unknown(r) for members the object lacks.
    virtual OleVariant Handle(const Request& r) = 0;
    [[noreturn]] void Unknown(const Request& r) const;
    template <class T> std::shared_ptr<T> Self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    std::string className_;
};

// A new stand-in object as a variant.
template <class T, class... Args> OleVariant Make(Args&&... args) {
    return OleVariant(OleObjectRef(std::make_shared<T>(std::forward<Args>(args)...)));
}

// The stand-in object behind an object argument, or nullptr.
template <class T> std::shared_ptr<T> As(const OleVariant& value) {
    return value.kind() == OleVariant::vtObject ? std::dynamic_pointer_cast<T>(value.AsObject())
                                                : nullptr;
}

// Base of the application objects: each holds the office while it lives
// and lets go of it when quit.
class Application : public Dispatch {
public:
    explicit Application(std::string className)
        : Dispatch(std::move(className)), office_(Office::Acquire()) {}
    bool HasQuit() const { return !office_; }
    Office& TheOffice() const;

protected:
    // Closes the application's documents (by the caller) and lets go.
    void ReleaseOffice() { office_.reset(); }

private:
    std::shared_ptr<Office> office_;
};

// The object model roots ("Excel.Application", "Word.Application").
OleObjectRef MakeCalcApplication();
OleObjectRef MakeWriterApplication();
// Whether an application object has been quit.
bool ApplicationQuit(const OleObjectRef& application);

} // namespace velquin::office
