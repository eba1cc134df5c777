#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/RunLoop.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/MovieAsset.h"
#include "platform/media/VideoComposition.h"

// The state of one video edit job shared by the edit tools: the source and output files, the
// running exporter, a progress report once a second and the result. One job per tool at a
// time: a new edit replaces the blocks, files and exporter of the previous one, and only the
// current exporter's end is reported (a replaced or cancelled one reports nothing).
//
// Main thread only: a job starts on the main loop; progress and the result arrive there,
// except the immediate failure of a job that cannot start, which is reported before the edit
// call returns. Releasing a tool cancels its job; an export never leaves a partial file.
class KSMediaEditBase {
public:
    using ProgressBlock = std::function<void(double progress)>;
    // (success, source, output, always none)
    using ResultBlock = std::function<void(bool success, const std::string& inURL, const std::string& outURL,
                                           std::nullptr_t)>;

    KSMediaEditBase();
    virtual ~KSMediaEditBase();
    KSMediaEditBase(const KSMediaEditBase&) = delete;
    KSMediaEditBase& operator=(const KSMediaEditBase&) = delete;

    // Stops the running export and the progress timer; the job then reports nothing.
    void cancelEdit();
    // Hands the exporter's progress to the progress block (the timer calls it every second).
    void updateEditProgress();

    const std::string& inURL() const { return inURL_; }
    const std::string& outURL() const { return outURL_; }
    std::optional<platform::RunLoop::TimerId> progressTimer() const { return progressTimer_; }
    const ProgressBlock& progressBlock() const { return progressBlock_; }
    const ResultBlock& resultBlock() const { return resultBlock_; }
    const std::shared_ptr<platform::AssetExportSession>& exportSession() const { return exportSession_; }

protected:
    // The tool's own part of a job: given the source asset, its first picture track, and the
    // composition's picture track, fills the render size and frame duration (and layers) of
    // the video composition, and names the preset.
    struct Settings {
        platform::VideoComposition videoComposition;
        platform::AssetExportSession::Preset preset = platform::AssetExportSession::Preset::HighestQuality;
    };
    using SettingsMaker = std::function<Settings(const platform::MovieAsset&, const platform::MovieAsset::Track&)>;

    // The common job: stores the blocks and files, checks the source, builds the composition
    // and starts the export with the tool's settings.
    void startEdit(const std::string& inURL, const std::string& outURL, ProgressBlock progressBlock,
                   ResultBlock completionHandler, const SettingsMaker& settings);

private:
    void stopProgressTimer();
    void exportDidEnd(const std::shared_ptr<platform::AssetExportSession>& session);

    std::string inURL_;
    std::string outURL_;
    std::optional<platform::RunLoop::TimerId> progressTimer_;
    ProgressBlock progressBlock_;
    ResultBlock resultBlock_;
    std::shared_ptr<platform::AssetExportSession> exportSession_;
    // Lets an export's end, posted to the main loop, find out whether the tool still lives.
    std::shared_ptr<KSMediaEditBase*> self_;
};
