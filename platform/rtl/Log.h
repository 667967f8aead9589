// The server's log: one line per event worth an operator's attention, on stderr (where a
// service manager or container runtime collects it), with the time in UTC.
//
// Thread safety: lines from several threads never interleave.
#pragma once

#include <string>

// Writes "YYYY-MM-DDTHH:MM:SSZ text" and a newline.
void LogLine(const std::string& text);
