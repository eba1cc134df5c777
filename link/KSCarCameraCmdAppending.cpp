/*
 * Joins the parts by plain concatenation, so values must arrive escaped: code "3001" with "par"
 * and "1" ends in "/?custom=1&cmd=3001&par=1".
 */
#include "link/KSCarCameraCmdAppending.h"

std::string KSCarCameraCmdAppending::appendCmdWithCustomCode(const std::optional<std::string>& customCode,
                                                             const std::string& commandCode,
                                                             const std::optional<std::string>& parmOrString,
                                                             const std::optional<std::string>& value) {
    std::string custom = customCode && !customCode->empty() ? *customCode : "1";
    std::string url = std::string(kCameraBaseAddress) + "/?custom=" + custom + "&cmd=" + commandCode;
    // An empty value is still sent, as "&par="; only an absent one drops the parameter.
    if (value && parmOrString && !parmOrString->empty()) url += "&" + *parmOrString + "=" + *value;
    return url;
}
