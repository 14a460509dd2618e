#pragma once

#include "Registry.h"

#include <functional>
#include <string>
#include <vector>

class CPathEdit;
class CQuestion;
class QComboBox;
class QAbstractButton;
class QLineEdit;

// The values a page keeps under the settings key, one row each, read and written by one pair
// of calls: the page lists what holds each value, and nothing else reads or writes them. A
// stored value is taken only when it has the expected type; otherwise the page keeps its state.
class CPageSettings {
public:
    // subkey: the page's own key under the window's settings key; null for values directly
    // under it.
    explicit CPageSettings(const char* subkey = nullptr) : m_pSubkey(subkey) {}

    // A REG_SZ with the edit's path as the system's bytes (the bytes it was loaded with while
    // the text is unchanged).
    void AddName(const char* name, CPathEdit* edit);
    // A REG_SZ with a path no edit shows, as the system's bytes.
    void AddName(const char* name, std::string* path);
    // A REG_SZ with the edit's texture text, byte for byte as Latin-1.
    void AddTextureText(const char* name, QLineEdit* edit);
    // A REG_DWORD, 1 while the box is ticked, else 0; any nonzero value ticks it.
    void AddCheck(const char* name, QAbstractButton* box);
    // A REG_SZ with the drop-down's current item, as UTF-8; a stored item it does not list
    // leaves the current one.
    void AddChoice(const char* name, QComboBox* box);
    // A REG_DWORD with the question's flag.
    void AddQuestion(const char* name, CQuestion* question);

    // The values stored under key (the page's subkey of it, created when missing).
    void Load(reg::HKEY key) const;
    void Save(reg::HKEY key) const;

private:
    // How one value crosses between its holder and the key.
    struct Value {
        std::function<void(reg::HKEY)> load;
        std::function<void(reg::HKEY)> save;
    };

    // Runs each value's step on the page's key.
    void ForEach(reg::HKEY key, std::function<void(reg::HKEY)> Value::*step) const;

    const char* m_pSubkey;
    std::vector<Value> m_values; // in the order they are loaded and saved
};
