// The files a fuzz target works on: one folder for the whole run, on a memory file system where
// there is one (exports sync their files), removed at exit; and a route file with its pictures
// laid out from one input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Between the route file and each picture in an input laid out by layOutRouteFile.
constexpr char fuzzPictureMark[] = "\n--picture--\n";
constexpr int fuzzMaxPictures = 8;

struct FuzzFolder {
    std::string folder;
    explicit FuzzFolder(const char* target) {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/stavora-fuzz-" + target + "-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        folder = pattern;
    }
    ~FuzzFolder() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Empties the folder for the next input.
    void clear() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
};

inline void writeFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::abort();
    }
}

// The whole file, or nothing when it cannot be opened.
inline std::string readFuzzFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Lays one input out in `folder`: the bytes before the first picture mark are the route file
// "route.tdf", each part after a mark a picture file beside it, "p1.bmp", "p2.bmp", ... (at most
// fuzzMaxPictures). Returns the route file's path.
inline std::string layOutRouteFile(const FuzzFolder& folder, const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string route = folder.file("route.tdf");
    size_t end = input.find(fuzzPictureMark);
    writeFuzzFile(route, data, end == std::string::npos ? size : end);
    for (int number = 1; end != std::string::npos && number <= fuzzMaxPictures; ++number) {
        const size_t start = end + sizeof fuzzPictureMark - 1;
        end = input.find(fuzzPictureMark, start);
        const size_t stop = end == std::string::npos ? size : end;
        writeFuzzFile(folder.file("p" + std::to_string(number) + ".bmp"), data + start,
                      stop - start);
    }
    return route;
}
