#pragma once
// What a launch file asks the viewer to do once its document is open: the
// page to start on, words to search, pages to put in the basket, pages to
// print. Plain data, as the file gave it: entries are checked against the
// document when it is open.

#include <QString>
#include <QStringList>

#include <optional>

struct OpenParameters {
    // 0: the first page.
    int startPage = 0;
    // Present, even empty, when the file has the element.
    std::optional<QString> searchWords;
    // The entries of the lists, empty ones dropped.
    std::optional<QStringList> basketPages;
    // Only when the file also says to print.
    std::optional<QStringList> printPages;

    bool isEmpty() const { return startPage <= 0 && !searchWords && !basketPages && !printPages; }
};
