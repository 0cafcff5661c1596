// ShareFileData: one file that a computer on the local network shares, as
// its file list shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ShareFileData {
    std::optional<std::string> posterPath;  // unused; none when made
    std::string filePath;                   // local path of its picture; "" until the module has it
    std::string fileName;                   // as the computer lists it; the download's name
    uint64_t sizeNumber = 0;                // bytes
    int statusNumber = 0;                   // 1 when the download engine has a task for it
    std::string fileCID;                    // the file's key with the module
    bool isRequestedPoster = false;         // its picture was asked for once
};
