// The maker's server's answers along the real request path: the fuzz input is served verbatim by
// the server simulator (on loopback, in this process) to every request of the server client,
// travels through libcurl, KSRequestManager and its JSON reading, and what comes out goes to the
// reader of each answer (square feeds, firmware record, splash configuration, region lookup, log
// pixel). No crash, exactly one outcome a request, and every accepted answer
// is a JSON object no deeper than the reading bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/JJSplashViewController.h"
#include "firmware/KSFirmwareStore.h"
#include "link/KSFirmwareObject.h"
#include "link/KSRequestManager.h"
#include "platform/JsonText.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/ServerSim.h"
#include "square/KSCarouselObject.h"
#include "square/KSLatestObject.h"
#include "square/KSRecommendObject.h"
#include "square/KSSquareFeed.h"

namespace {

sim::ServerSim& server() {
    static sim::ServerSim* s = [] {
        auto* started = new sim::ServerSim();
        if (!started->start()) std::abort();
        std::string mapping;
        for (const char* base : {KSRequestManager::kChinaBaseUrl, KSRequestManager::kUsBaseUrl,
                                 KSRequestManager::kIpLocationBaseUrl, KSRequestManager::kLogBaseUrl}) {
            std::string host = std::string(base).substr(7);
            host = host.substr(0, host.find('/'));
            if (!mapping.empty()) mapping += ",";
            mapping += host + ":80=127.0.0.1:" + std::to_string(started->port());
        }
        setenv("DASHCAM_CONNECT_TO", mapping.c_str(), 1);
        platform::NetworkMap::resetShared();
        platform::RunLoop::main().bindToCurrentThread();
        return started;
    }();
    return *s;
}

// Pumps the main loop until done; a request that never ends is a finding.
void await(const bool& done) {
    if (!platform::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(20))) __builtin_trap();
}

// The depth of a value, counting its arrays and objects.
int depthOf(const nlohmann::json& v, int level = 0) {
    if (level > platform::JsonText::kMaxDepth) return level;
    int deepest = level;
    if (v.is_array() || v.is_object())
        for (const auto& e : v) deepest = std::max(deepest, depthOf(e, level + 1));
    return deepest;
}

void checkAccepted(const nlohmann::json& answer) {
    if (!answer.is_object() || depthOf(answer) > platform::JsonText::kMaxDepth) __builtin_trap();
}

// A feed request: one outcome, and an accepted answer through the square's readers.
void feed(const std::function<void(KSRequestManager::DictionaryBlock)>& start) {
    bool done = false;
    start([&](const std::optional<nlohmann::json>& answer, const std::optional<platform::Error>& error) {
        if (done || answer.has_value() == error.has_value()) __builtin_trap();
        done = true;
        if (!answer) return;
        checkAccepted(*answer);
        (void)KSSquareFeed::carousels(*answer);
        (void)KSSquareFeed::recommends(*answer);
        for (const auto& v : KSSquareFeed::latests(*answer)) (void)v.updatedTime();
    });
    await(done);
}

// A request with a success and a failure block: exactly one of them, once.
void answerOrError(const std::function<void(KSRequestManager::AnswerBlock, KSRequestManager::ErrorBlock)>& start,
                   const std::function<void(const nlohmann::json&)>& read) {
    bool done = false;
    start(
        [&](const nlohmann::json& answer) {
            if (done) __builtin_trap();
            done = true;
            read(answer);
        },
        [&](const platform::Error&) {
            if (done) __builtin_trap();
            done = true;
        });
    await(done);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& sim = server();
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* ep : {"index/latestVideo", "index/allData", "video/levelPage", "splash/screen", "firmware/download"})
        sim.setAnswer(ep, body, "text/html;charset=UTF-8");
    for (const char* ep : {"ipresolve", "info.gif"}) sim.setAnswer(ep, body, "application/json");
    KSRequestManager::resetShared();
    auto client = KSRequestManager::sharedManager();

    feed([&](auto block) { client->requestLatestWithBlock(block); });
    feed([&](auto block) { client->requestAllDataWithBlock(block); });
    feed([&](auto block) { client->requestRecommendWithTypeId("7", block); });
    answerOrError([&](auto ok, auto fail) { client->requestUpdateFirmwareResultBlock(ok, fail); },
                  [](const nlohmann::json& answer) {
                      if (!answer.is_object()) __builtin_trap();
                      KSFirmwareStore::storeServerAnswer(answer);
                      (void)KSFirmwareObject::modelWithDictionary(answer);
                  });
    answerOrError([&](auto ok, auto fail) { client->requestSplashImageWithSuccess(ok, fail); },
                  [](const nlohmann::json& answer) {
                      checkAccepted(answer);
                      (void)JJSplashViewController::isShowTime(answer);
                      (void)JJSplashViewController::getUrlAdsWithData(answer);
                  });
    answerOrError([&](auto ok, auto fail) { client->requestKibanaDataSendWithData({{"event", "fuzz"}}, ok, fail); },
                  [](const nlohmann::json&) {});
    // The lookup answers its block only while no region is stored.
    platform::UserDefaults::standard().remove(KSRequestManager::kRegionKey);
    bool located = false;
    KSRequestManager::sharedManager()->requestLocationWithBlock([&](bool) { located = true; });
    await(located);

    return 0;
}
