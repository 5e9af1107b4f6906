#pragma once
// Class-level file helpers.
#include <cstdint>
#include <string>

class FileUtil {
public:
    // The size in bytes; 0 when the file's attributes cannot be read.
    static uint64_t fileSize(const std::string& path);
    // Up to 1024 bytes "<n>.00 Byte"; above, divided by 1024 until at most 1024 (or TB), "%4.2Lf KB" ...
    static std::string fileSizeConvert(int64_t size);
    // The last path component's extension is one of the pictures a preview shows.
    static bool isFileCanBePreView(const std::string& path);
    static std::string fileIcon(const std::string& path);
    static bool saveFileIcon(const std::string& path, const std::string& toPath);
    static bool saveImage(const std::string& image, const std::string& atPath);
};
