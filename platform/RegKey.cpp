/*
 * Builds and searches a tree of registry keys in memory, where a key holds its values and subkeys
 * in vectors. Lookups scan in order and compare names through SameName, and both ways of adding
 * look for the name first, so siblings never differ in ASCII case alone. Keys are shared with open
 * handles, so one may outlive its place in the tree.
 */
#include "RegKey.h"

#include "AsciiCase.h"

#include <algorithm>
#include <iterator>

namespace reg {

bool SameName(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.ends_with('\\')) {
        path.remove_suffix(1);
    }
    if (path.empty()) {
        return true;
    }
    size_t start = 0;
    while (true) {
        const size_t end = path.find('\\', start);
        // After the last backslash end is npos, and substr cuts the huge length to what is left:
        // "a\b" gives "a" from 0, then "b" from 2.
        const std::string_view part = path.substr(start, end - start);
        if (part.empty()) {
            return false;
        }
        parts.emplace_back(part);
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

CRegKey::~CRegKey() {
    // A key whose last owner is this tree hands its subkeys over before it goes, so that none
    // of them is freed from inside its parent's destructor.
    std::vector<std::shared_ptr<CRegKey>> pending = std::move(m_subKeys);
    while (!pending.empty()) {
        std::shared_ptr<CRegKey> key = std::move(pending.back());
        pending.pop_back();
        // A count of one means that this loop is the last owner; a key held elsewhere keeps its
        // subtree.
        if (key.use_count() == 1) {
            std::move(key->m_subKeys.begin(), key->m_subKeys.end(), std::back_inserter(pending));
            key->m_subKeys.clear();
        }
    }
}

const RegValue* CRegKey::FindValue(std::string_view name) const {
    const auto found =
        std::find_if(m_values.begin(), m_values.end(),
                     [name](const RegValue& value) { return SameName(value.name, name); });
    // Points into m_values, so a SetValue that appends can leave it dangling.
    return found == m_values.end() ? nullptr : &*found;
}

void CRegKey::SetValue(std::string_view name, DWORD type, std::string data) {
    const auto found =
        std::find_if(m_values.begin(), m_values.end(),
                     [name](const RegValue& value) { return SameName(value.name, name); });
    if (found != m_values.end()) {
        found->type = type;
        found->data = std::move(data);
        return;
    }
    m_values.push_back({std::string(name), type, std::move(data)});
}

std::shared_ptr<CRegKey> CRegKey::FindSubKey(std::string_view name) const {
    const auto found = std::find_if(
        m_subKeys.begin(), m_subKeys.end(),
        [name](const std::shared_ptr<CRegKey>& key) { return SameName(key->m_name, name); });
    return found == m_subKeys.end() ? nullptr : *found;
}

std::shared_ptr<CRegKey> CRegKey::AddSubKey(std::string_view name) {
    if (auto existing = FindSubKey(name)) {
        return existing;
    }
    return m_subKeys.emplace_back(std::make_shared<CRegKey>(std::string(name)));
}

// The caller passes a shared_ptr of its own, not a reference into SubKeys(): it keeps the key
// alive through the erase, so the flag can still be set.
void CRegKey::DeleteSubKey(const std::shared_ptr<CRegKey>& subKey) {
    std::erase(m_subKeys, subKey);
    subKey->m_bDeleted = true;
}

} // namespace reg
