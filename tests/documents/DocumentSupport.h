#pragma once

#include "platform/Picture.h"
#include "support/ExportRun.h"

#include <string>
#include <vector>

namespace velquin::test {

// A table with one text field NAME and one graphic field PIC holding the
// given picture files (an empty string for a null picture).
void FillPictureTable(TClientDataSet& table, const std::vector<std::string>& pictures);
// A small picture: `width` x `height`, each pixel a colour of its own.
TBitmap24 TestPicture(int width, int height);
// The same picture as a PNG file.
std::string TestPng();

// Lines of `text` (split at CR LF) that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);
// Number of times `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part);

// Runs a shell command; returns its exit status and puts its standard
// output into `out` when given.
int RunCommand(const std::string& command, std::string* out = nullptr);
// A Windows-1252 text as Python's json.dumps(..., ensure_ascii=False) prints
// it after decoding: UTF-8 in double quotes, with JSON escapes.
std::string JsonQuote(const std::string& text);
// Single-quoted for the shell.
std::string ShellQuote(const std::string& text);

} // namespace velquin::test
