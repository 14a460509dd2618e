#pragma once

#include "RegTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

// How deep keys nest below a hive's root at most, as on Windows: no real hive is deeper, and a
// file that says otherwise is damaged.
inline constexpr size_t kMaxKeyDepth = 512;

// True when two key or value names are equal without regard to ASCII case, as Windows
// compares them.
bool SameName(std::string_view a, std::string_view b);

// Splits a key path at its backslashes. An empty path has no parts; one trailing backslash is
// allowed; an empty name anywhere else makes the path invalid (false).
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts);

struct RegValue {
    std::string name; // the spelling it was created with; empty for the default value
    DWORD type = 0;   // REG_SZ, REG_DWORD, ... or any other number a caller stored
    std::string data; // the bytes exactly as stored, terminating zero of a text included
};

// One key of a hive in memory: its values and subkeys, both in the order they were created.
class CRegKey {
public:
    explicit CRegKey(std::string name) : m_name(std::move(name)) {}
    // Frees the keys below without a call per level, however deep they nest.
    ~CRegKey();
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    const std::string& Name() const { return m_name; }

    const std::vector<RegValue>& Values() const { return m_values; }
    const RegValue* FindValue(std::string_view name) const;
    // A value set again keeps its place in the order and the spelling of its first name.
    void SetValue(std::string_view name, DWORD type, std::string data);

    const std::vector<std::shared_ptr<CRegKey>>& SubKeys() const { return m_subKeys; }
    std::shared_ptr<CRegKey> FindSubKey(std::string_view name) const;
    // The subkey of that name, created at the end of the order when missing.
    std::shared_ptr<CRegKey> AddSubKey(std::string_view name);
    // Takes the subkey out of this key and marks it deleted for the handles still open on it.
    void DeleteSubKey(const std::shared_ptr<CRegKey>& subKey);

    bool IsDeleted() const { return m_bDeleted; }

private:
    std::string m_name;
    std::vector<RegValue> m_values;
    std::vector<std::shared_ptr<CRegKey>> m_subKeys;
    bool m_bDeleted = false;
};

} // namespace reg
