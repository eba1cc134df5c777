#pragma once
// Private to platform_ui: the cells of a list on screen, by index path, and the pool of
// cells waiting to be used again, by reuse identifier (tables and grids alike).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace platform {

template <class Cell>
class CellReuse {
public:
    std::map<IndexPath, std::shared_ptr<Cell>> visible;

    Cell* find(IndexPath ip) const {
        auto it = visible.find(ip);
        return it == visible.end() ? nullptr : it->second.get();
    }
    std::optional<IndexPath> indexOf(const Cell* cell) const {
        for (auto& [ip, c] : visible)
            if (c.get() == cell) return ip;
        return std::nullopt;
    }
    std::vector<Cell*> cells() const {
        std::vector<Cell*> out;
        for (auto& [ip, c] : visible) out.push_back(c.get());
        return out;
    }
    std::vector<IndexPath> indexPaths() const {
        std::vector<IndexPath> out;
        for (auto& [ip, c] : visible) out.push_back(ip);
        return out;
    }
    // Takes the cell off the screen into the pool.
    void recycle(const std::shared_ptr<Cell>& cell) {
        cell->removeFromSuperview();
        pool_[cell->reuseIdentifier()].push_back(cell);
    }
    void recycleAll() {
        for (auto& [ip, c] : visible) recycle(c);
        visible.clear();
    }
    // A pooled cell prepared for its next row, or nothing.
    std::shared_ptr<Cell> take(const std::string& identifier) {
        auto& p = pool_[identifier];
        if (p.empty()) return nullptr;
        auto cell = p.back();
        p.pop_back();
        cell->prepareForReuse();
        return cell;
    }

private:
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> pool_;
};

}  // namespace platform
