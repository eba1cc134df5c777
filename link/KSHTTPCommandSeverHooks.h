#pragma once
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/HookSlots.h"

// What the command client lets the folders above it do with the camera's file list (3015) off
// the main thread. A file list is parsed on the client's parse thread; as its answer arrives,
// the client asks `readFileList` (on the main thread) for work to run there with the parsed
// list, and that work returns the step run on the main thread around the list's delivery
// (`deliver` tells the data source, then the delegate). The list the work reads is the very
// object then handed to the data source and the delegate. Empty: only the parse is done off the
// main thread.
struct KSHTTPCommandSeverHooks : platform::HookSlots<KSHTTPCommandSeverHooks> {
    using Delivery = std::function<void()>;
    using AroundDelivery = std::function<void(const Delivery& deliver)>;
    using FileListWork = std::function<AroundDelivery(const nlohmann::json& fileList)>;
    std::function<FileListWork()> readFileList;
};
