// The rule for names that come from outside (links, torrents) and become
// local file or directory names.
#pragma once

// 1 when name can stand as one component of a local path: not empty, not
// "." or "..", and no "/", "\" (which the platform's paths read as "/"), or
// control byte (below 0x20, or 0x7F); else 0.
int em_is_safe_file_name(const char* name);
