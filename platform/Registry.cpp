#include "Registry.h"

#include "RegFile.h"
#include "RegKey.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reg {

namespace {

struct Hive;

struct OpenKey {
    Hive* hive = nullptr;          // the hive the key belongs to
    std::shared_ptr<CRegKey> key;  // kept alive, and seen as deleted, while the handle is open
    std::vector<std::string> path; // from the hive's root, as found (with Wow6432Node if so)
};

struct Hive {
    Hive(const char* name, bool machine) : rootName(name), isMachine(machine) {}

    const char* rootName; // as the sections of its file name it
    bool isMachine;       // read only, and seen through the 32-bit view
    std::string file;     // where it is read from and, unless read only, written to
    OpenKey root;         // the predefined handle; its key is null until the file is read
    RegFileState state = RegFileState::Missing; // what the file was found to be
    std::string original;  // a damaged file's bytes, kept aside before the first write
    bool bChanged = false; // memory holds changes the file does not

    void Load() {
        RegFileContent content = LoadRegFile(file, rootName);
        root = {this, std::move(content.root), {}};
        state = content.state;
        original = std::move(content.original);
        bChanged = false;
    }

    // Brings the file up to date with memory. A file that cannot be opened is never touched,
    // and a damaged one is kept aside first; a write that fails leaves the change to the next.
    void Flush() {
        if (!bChanged || file.empty() || state == RegFileState::Unopenable) {
            return;
        }
        if (state == RegFileState::Damaged) {
            if (KeepAsideRegFile(file, original).empty()) {
                return;
            }
            state = RegFileState::Read;
            original.clear();
        }
        if (SaveRegFile(file, rootName, *root.key)) {
            state = RegFileState::Read;
            bChanged = false;
        }
    }
};

class CRegistry {
public:
    static CRegistry& Instance() {
        static CRegistry registry;
        return registry;
    }

    // What is still unwritten at the end of the program (a handle never closed, a change made
    // through the predefined handle) reaches the file here.
    ~CRegistry() { m_user.Flush(); }
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    void SetFiles(const RegistryFiles& files) {
        m_user.Flush();
        m_user.bChanged = false;
        m_user.file = files.userReg;
        m_machine.file = files.systemReg;
        m_user.root.key.reset();
        m_machine.root.key.reset();
        m_open.clear();
        m_bFilesSet = true;
    }

    RegistryFiles Files() {
        EnsureFiles();
        return {m_user.file, m_machine.file};
    }

    // The key behind a handle, its hive read if this is the hive's first use; null for a
    // handle that is not open.
    OpenKey* Find(HKEY handle) {
        if (Hive* hive = Predefined(handle)) {
            if (hive->root.key == nullptr) {
                EnsureFiles();
                hive->Load();
            }
            return &hive->root;
        }
        const auto found = m_open.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_open.end() ? nullptr : &found->second;
    }

    HKEY Add(OpenKey key) {
        // Multiples of 16 never meet the numbers of the predefined keys.
        m_nextHandle += 16;
        m_open.emplace(m_nextHandle, std::move(key));
        return reinterpret_cast<HKEY>(m_nextHandle);
    }

    // The file is written when the last handle of its hive closes, so that a save through one
    // key and its subkeys is one write. A failed write leaves the change in memory, where this
    // process still sees it, and the close succeeds as a lazy flush would; the file catches
    // up at the next close or flush.
    bool Close(HKEY handle) {
        Hive* hive = Predefined(handle);
        if (hive == nullptr) {
            const auto found = m_open.find(reinterpret_cast<std::uintptr_t>(handle));
            if (found == m_open.end()) {
                return false;
            }
            hive = found->second.hive;
            m_open.erase(found);
        }
        if (!HasOpenHandles(*hive)) {
            hive->Flush();
        }
        return true;
    }

    // A change made while no handle of the hive is open (through the predefined handle) has
    // no close to wait for: it is written at once.
    void Changed(Hive& hive) {
        hive.bChanged = true;
        if (!HasOpenHandles(hive)) {
            hive.Flush();
        }
    }

private:
    CRegistry() = default;

    bool HasOpenHandles(const Hive& hive) const {
        return std::any_of(m_open.begin(), m_open.end(),
                           [&hive](const auto& open) { return open.second.hive == &hive; });
    }

    Hive* Predefined(HKEY handle) {
        if (handle == HKEY_CURRENT_USER) {
            return &m_user;
        }
        return handle == HKEY_LOCAL_MACHINE ? &m_machine : nullptr;
    }

    void EnsureFiles() {
        if (!m_bFilesSet) {
            SetFiles(DefaultRegistryFiles(ProcessEnvironment));
        }
    }

    Hive m_user{"HKEY_CURRENT_USER", false};
    Hive m_machine{"HKEY_LOCAL_MACHINE", true};
    std::map<std::uintptr_t, OpenKey> m_open;
    std::uintptr_t m_nextHandle = 0;
    bool m_bFilesSet = false;
};

LONG Use(HKEY handle, OpenKey*& open) {
    open = CRegistry::Instance().Find(handle);
    if (open == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    return open->key->IsDeleted() ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

std::shared_ptr<CRegKey> Walk(std::shared_ptr<CRegKey> key, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (key == nullptr) {
            break;
        }
        key = key->FindSubKey(part);
    }
    return key;
}

// The key at parts below from, path becoming its path from the hive's root.
std::shared_ptr<CRegKey> Resolve(const OpenKey& from, const std::vector<std::string>& parts,
                                 std::vector<std::string>& path) {
    path = from.path;
    path.insert(path.end(), parts.begin(), parts.end());
    auto key = Walk(from.key, parts);
    if (key != nullptr || !from.hive->isMachine || path.size() < 2 ||
        !SameName(path[0], "Software") || SameName(path[1], "Wow6432Node")) {
        return key;
    }
    path.insert(path.begin() + 1, "Wow6432Node");
    return Walk(from.hive->root.key, path);
}

LONG OpenKeyPath(HKEY handle, const char* subKey, HKEY* result, bool bCreate) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenKey* from = nullptr;
    if (const LONG status = Use(handle, from); status != ERROR_SUCCESS) {
        return status;
    }
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey == nullptr ? "" : subKey, parts)) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::string> path;
    std::shared_ptr<CRegKey> key = Resolve(*from, parts, path);
    if (key == nullptr) {
        if (!bCreate) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (from->hive->isMachine) {
            return ERROR_ACCESS_DENIED;
        }
        if (path.size() > kMaxKeyDepth ||
            std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
                return part.find_first_of("\r\n") != std::string::npos;
            })) {
            return ERROR_INVALID_PARAMETER;
        }
        key = from->key;
        for (const std::string& part : parts) {
            key = key->AddSubKey(part);
        }
        // Written when the handle made here, or the last one open, is closed.
        from->hive->bChanged = true;
    }
    *result = CRegistry::Instance().Add({from->hive, key, path});
    return ERROR_SUCCESS;
}

// Type, size and bytes as both the query and the enumeration report them.
LONG ReportValue(const RegValue& value, DWORD* type, BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (type != nullptr) {
        *type = value.type;
    }
    if (size == nullptr) {
        return ERROR_SUCCESS;
    }
    const auto needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, value.data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
    return OpenKeyPath(key, subKey, result, false);
}

LONG RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
    return OpenKeyPath(key, subKey, result, true);
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                      DWORD* size) {
    OpenKey* open = nullptr;
    if (const LONG status = Use(key, open); status != ERROR_SUCCESS) {
        return status;
    }
    const RegValue* value = open->key->FindValue(name == nullptr ? "" : name);
    if (value == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    return ReportValue(*value, type, data, size);
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD size) {
    OpenKey* open = nullptr;
    if (const LONG status = Use(key, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (open->hive->isMachine) {
        return ERROR_ACCESS_DENIED;
    }
    if (data == nullptr && size != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string bytes;
    if (size != 0) {
        bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    open->key->SetValue(name == nullptr ? "" : name, type, std::move(bytes));
    CRegistry::Instance().Changed(*open->hive);
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                   DWORD* type, BYTE* data, DWORD* size) {
    OpenKey* open = nullptr;
    if (const LONG status = Use(key, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (name == nullptr || nameSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<RegValue>& values = open->key->Values();
    if (index >= values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const RegValue& value = values[index];
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const bool nameFits = value.name.size() < *nameSize;
    if (!nameFits || (data != nullptr && *size < value.data.size())) {
        if (!nameFits) {
            *nameSize = static_cast<DWORD>(value.name.size() + 1);
        }
        if (type != nullptr) {
            *type = value.type;
        }
        if (size != nullptr) {
            *size = static_cast<DWORD>(value.data.size());
        }
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, value.name.c_str(), value.name.size() + 1);
    *nameSize = static_cast<DWORD>(value.name.size());
    return ReportValue(value, type, data, size);
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
    OpenKey* open = nullptr;
    if (const LONG status = Use(key, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (open->hive->isMachine) {
        return ERROR_ACCESS_DENIED;
    }
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey == nullptr ? "" : subKey, parts) || parts.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::string name = parts.back();
    parts.pop_back();
    const std::shared_ptr<CRegKey> parent = Walk(open->key, parts);
    const std::shared_ptr<CRegKey> doomed = parent == nullptr ? nullptr : parent->FindSubKey(name);
    if (doomed == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!doomed->SubKeys().empty()) {
        return ERROR_ACCESS_DENIED;
    }
    parent->DeleteSubKey(doomed);
    CRegistry::Instance().Changed(*open->hive);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    return CRegistry::Instance().Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void SetRegistryFiles(const RegistryFiles& files) {
    CRegistry::Instance().SetFiles(files);
}

RegistryFiles GetRegistryFiles() {
    return CRegistry::Instance().Files();
}

} // namespace reg
