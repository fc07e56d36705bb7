#include "export/engine/Tarvex2CLP.h"

#include "platform/Ports.h"
#include "platform/Streams.h"

#include <exception>
#include <filesystem>

namespace velquin {

TTarvexToClipboard::TTarvexToClipboard() {
    Separator = '\t';
    SetTableType(etClipboard);
}

void TTarvexToClipboard::WriteFileBegin() {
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
    DiscardOutput(); // never renamed into place: an earlier file of that name stays
    if (failure) std::rethrow_exception(failure);
}

void TTarvexToClipboard::RunActionAfterExport() {
    switch (ActionAfterExport) {
    case aeOpenView: {
        // No clipboard viewer is common to all desktops: show its text in the
        // text viewer instead.
        const auto path =
            (std::filesystem::temp_directory_path() / "velquin-zwischenablage.txt").string();
        TFileStream file(path, TFileStream::fmReplace);
        file.Write(Clipboard().GetText());
        file.Close();
        Shell().Open(path);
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
