/*
 * Both calls hand the path to the command set and reduce its two outcomes to one bool: an answer
 * gives true, an error gives false. An empty Done is skipped.
 */
#include "album/KSCameraFileRemoval.h"

#include "link/KSCarCameraCommand.h"

void KSCameraFileRemoval::removeFile(const std::string& cameraPath, Done done) {
    KSCarCameraCommand::commandRemoveCarCameraFileWithPath(
        cameraPath, [done](const nlohmann::json&) { if (done) done(true); },
        [done](const platform::Error&) { if (done) done(false); });
}

void KSCameraFileRemoval::removeFileLock(const std::string& cameraPath, Done done) {
    KSCarCameraCommand::commandRemoveCarCameraFileLockWithPath(
        cameraPath, [done](const nlohmann::json&) { if (done) done(true); },
        [done](const platform::Error&) { if (done) done(false); });
}
