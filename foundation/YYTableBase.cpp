/*
 * Turns C++ values into text that can be put into an SQL statement.
 */
#include "foundation/YYTableBase.h"

std::string YYTableBase::formatWithString(std::optional<std::string_view> text) {
    std::string out = "'";
    if (text) {
        for (char c : *text) {
            // O'Neil comes out as 'O''Neil'.
            if (c == '\'') out += '\'';
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string YYTableBase::formatWithInt(int value) { return std::to_string(value); }
