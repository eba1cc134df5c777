// The camera's XML answers: the dictionary conversion, the block path's judgement and the
// delegate path's own parser must take any bytes without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/KSHTTPCommandSever.h"
#include "platform/DispatchQueue.h"
#include "platform/net/XmlDictionary.h"
#include "platform/net/XmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto& client = KSHTTPCommandSever::shareHttpSever();

    auto dict = platform::XmlDictionary::dictionaryWithData(bytes);
    auto judged = client.judgeAnswer(dict);
    if (!dict && (judged.success || judged.error.code != -1001)) __builtin_trap();
    if (judged.success && !judged.value.is_object()) __builtin_trap();

    platform::XmlParser parser(bytes);
    parser.setDelegate(&client);
    parser.setShouldProcessNamespaces(true);
    parser.parse();
    // The client logs whole answers on a background thread: one input at a time.
    platform::BackgroundQueue::global().waitIdle();
    return 0;
}
