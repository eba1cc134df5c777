#pragma once

// The paging state of a list: the current page (from 1) and the number of pages.
class YYPageInfo {
public:
    bool isLastPage() const { return pageNo_ >= totalPages_; }
    bool isEmpty() const { return totalPages_ == 0; }

    int pageNo() const { return pageNo_; }
    void setPageNo(int v) { pageNo_ = v; }
    int totalPages() const { return totalPages_; }
    void setTotalPages(int v) { totalPages_ = v; }

private:
    int pageNo_ = 1;
    int totalPages_ = 0;
};
