#pragma once
// What the tests of the controller and the report worker look at: the report folders and the workers.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CrashdeskClient.h"

// The entry names of root/crashdesk_exception/folder (Send, Local), sorted; empty when it does not exist.
inline std::vector<std::string> reportFolderFiles(const std::string& root, const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "/crashdesk_exception/" + folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Waits up to 30 s for the controller's report workers to end.
inline bool waitForWorkers(CCrashdeskClient& client) {
    for (int i = 0; i < 3000 && client.GetWorkerCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return client.GetWorkerCount() == 0;
}
