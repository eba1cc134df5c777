#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/YYDB.h"

// The base of a table class: owns the database helper and quotes values for SQL text.
class YYTableBase {
public:
    YYTableBase() : dbUtil_(std::make_shared<YYDB>()) {}
    virtual ~YYTableBase() = default;

    // The text as an SQL literal: apostrophes doubled, the whole in apostrophes; "''" for
    // an empty or missing text.
    static std::string formatWithString(std::optional<std::string_view> text);
    static std::string formatWithInt(int value);

    const std::shared_ptr<YYDB>& dbUtil() const { return dbUtil_; }
    void setDbUtil(std::shared_ptr<YYDB> db) { dbUtil_ = std::move(db); }

private:
    std::shared_ptr<YYDB> dbUtil_;
};
