// One-line renderings of script lines, for ListLines and error dialogs.
#pragma once
#include <string>
#include <string_view>

struct ScriptLine;

// "%03u: " with the line number, then `note` (a line still running says so
// there), then the command and its arguments as written, cut to `limit`
// characters. No line ending is added.
std::wstring RenderLine(const ScriptLine& line, size_t limit, std::wstring_view note = {});
