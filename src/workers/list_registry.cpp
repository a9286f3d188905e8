/*
 * Keeps each open window's list stores, keyed by window and list name, with every access under one
 * mutex so that any thread may call. Add replaces an entry that has the same key.
 */
#include "workers/list_registry.h"

void ListRegistry::Add(Control list, std::shared_ptr<ListStore> store) {
    std::lock_guard lock(m_mutex);
    m_lists[{list.window, std::string(list.name)}] = std::move(store);
}

void ListRegistry::RemoveWindow(Window window) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_lists, [window](const auto& entry) { return entry.first.first == window; });
}

std::shared_ptr<ListStore> ListRegistry::Find(Control list) const {
    std::lock_guard lock(m_mutex);
    // The flag is checked here, so nothing added after Close is ever returned.
    if (m_closed) return nullptr;
    const auto found = m_lists.find({list.window, std::string(list.name)});
    return found == m_lists.end() ? nullptr : found->second;
}

void ListRegistry::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_lists.clear();
}

bool ListRegistry::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}
