#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "services/window_names.h"
#include "widgets/list_store.h"

// The cells of the open windows' lists, by control, for any thread. Closed for good when the
// services shut down: from then on no list is found.
class ListRegistry {
public:
    void Add(Control list, std::shared_ptr<ListStore> store);
    void RemoveWindow(Window window);
    // Null when the list's window is not open, or after Close().
    [[nodiscard]] std::shared_ptr<ListStore> Find(Control list) const;
    void Close();
    [[nodiscard]] bool IsClosed() const;

private:
    mutable std::mutex m_mutex;
    bool m_closed = false;
    std::map<std::pair<Window, std::string>, std::shared_ptr<ListStore>, std::less<>> m_lists;
};
