#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

// A printf-formatted line for the decoder's log (cut at 1,023 bytes), shared by its parts.
inline std::string ksLogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string ksLogLine(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}
