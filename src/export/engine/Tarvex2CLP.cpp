#include "export/engine/Tarvex2CLP.h"

#include "platform/Ports.h"

#include <exception>
#include <filesystem>
#include <fstream>

namespace velquin {

TTarvexToClipboard::TTarvexToClipboard() {
    Separator = '\t';
    SetTableType(etClipboard);
}

void TTarvexToClipboard::OpenOutput(const std::string& Name) {
    TTarvexToText::OpenOutput(Name);
    partFile_ = Name;
}

void TTarvexToClipboard::WriteFileBegin() {
    TTarvexToText::WriteFileBegin();
    text_.clear();
}

void TTarvexToClipboard::WriteString(std::string_view Text) {
    TTarvexToText::WriteString(Text);
    text_.append(Text);
}

void TTarvexToClipboard::ClosePart() {
    if (!OutputStream) return; // nothing was written, the clipboard stays as it is
    WriteFooterLines();
    // The file is only a by-product: it goes, whether the clipboard took the text or not.
    std::exception_ptr failure;
    try {
        Clipboard().SetText(Options.Contains(soMergeData) ? Clipboard().GetText() + text_ : text_);
    } catch (...) {
        failure = std::current_exception();
    }
    CloseOutput();
    std::error_code ignored;
    std::filesystem::remove(partFile_, ignored);
    partFile_.clear();
    if (failure) std::rethrow_exception(failure);
}

void TTarvexToClipboard::RunActionAfterExport() {
    switch (ActionAfterExport) {
    case aeOpenView: {
        // No clipboard viewer is common to all desktops: show its text in the
        // text viewer instead.
        const auto path = std::filesystem::temp_directory_path() / "velquin-zwischenablage.txt";
        std::ofstream(path, std::ios::binary) << Clipboard().GetText();
        Shell().Open(path.string());
        break;
    }
    case aeEMail: {
        const std::string text = Clipboard().GetText();
        SendMail({}, &text);
        break;
    }
    case aeNone:
        TTarvexToText::RunActionAfterExport();
        break;
    }
}

} // namespace velquin
