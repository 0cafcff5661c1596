// A temporary directory per test, with the files the test writes into it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class SubTestDir {
public:
    SubTestDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ezv_sub_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        path_ = made ? made : "";
    }
    ~SubTestDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    // Writes `bytes` as the file `name` and answers its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::string path_;
};
