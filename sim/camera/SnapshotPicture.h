#pragma once
#include <string>

namespace sim {

// The picture the camera answers to command 2021 (its current view as a JPEG).
std::string snapshotJpeg();

}  // namespace sim
