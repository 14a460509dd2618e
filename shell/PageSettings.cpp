/*
 * Keeps a page's values as pairs of load and save functions, one pair added by each Add call. Load
 * and Save both go through ForEach, which opens the page's own key where it has one and runs the
 * chosen half of each pair in the order the values were added. A failed query leaves the holder as
 * it was. The pairs keep bare pointers to the names and holders, so these must stay valid for as
 * long as Load or Save may be called.
 */
#include "PageSettings.h"

#include "PathEdit.h"
#include "Question.h"
#include "RegValues.h"
#include "TextBytes.h"

#include <QAbstractButton>
#include <QComboBox>

#include <string>

using namespace reg;

void CPageSettings::AddName(const char* name, CPathEdit* edit) {
    m_values.push_back({[name, edit](HKEY key) {
                            if (std::string text; QueryString(key, name, text)) {
                                edit->SetBytes(text);
                            }
                        },
                        [name, edit](HKEY key) { SetString(key, name, edit->Bytes()); }});
}

// The string is read through its pointer at each save, so a path changed after this call is the
// one stored.
void CPageSettings::AddName(const char* name, std::string* path) {
    m_values.push_back({[name, path](HKEY key) {
                            if (std::string text; QueryString(key, name, text)) {
                                *path = std::move(text);
                            }
                        },
                        [name, path](HKEY key) { SetString(key, name, *path); }});
}

void CPageSettings::AddChoice(const char* name, QComboBox* box) {
    m_values.push_back(
        {[name, box](HKEY key) {
             if (std::string text; QueryString(key, name, text)) {
                 // findText gives -1 for an item that is not listed, and setCurrentIndex(-1) would
                 // leave the box with nothing chosen.
                 const int at = box->findText(QString::fromStdString(text));
                 if (at >= 0) {
                     box->setCurrentIndex(at);
                 }
             }
         },
         [name, box](HKEY key) { SetString(key, name, box->currentText().toStdString()); }});
}

void CPageSettings::AddTextureText(const char* name, QLineEdit* edit) {
    m_values.push_back(
        {[name, edit](HKEY key) {
             if (std::string text; QueryString(key, name, text)) {
                 // TextureText and TextureBytes must stay a matching pair, or a path would change
                 // with each load and save.
                 edit->setText(TextureText(text));
             }
         },
         [name, edit](HKEY key) { SetString(key, name, TextureBytes(edit->text())); }});
}

void CPageSettings::AddCheck(const char* name, QAbstractButton* box) {
    m_values.push_back({[name, box](HKEY key) {
                            if (uint32_t number = 0; QueryDword(key, name, number)) {
                                // A stored 2 ticks the box and is written back as 1 by the next
                                // save.
                                box->setChecked(number != 0);
                            }
                        },
                        [name, box](HKEY key) { SetDword(key, name, box->isChecked() ? 1 : 0); }});
}

void CPageSettings::AddQuestion(const char* name, CQuestion* question) {
    m_values.push_back({[name, question](HKEY key) {
                            if (uint32_t number = 0; QueryDword(key, name, number)) {
                                question->SetValue(number);
                            }
                        },
                        [name, question](HKEY key) { SetDword(key, name, question->Value()); }});
}

void CPageSettings::Load(HKEY key) const {
    ForEach(key, &Value::load);
}

void CPageSettings::Save(HKEY key) const {
    ForEach(key, &Value::save);
}

// step picks the half of each pair to run, load or save. When the subkey cannot be opened or
// created, no value is touched and the caller is not told.
void CPageSettings::ForEach(HKEY key, std::function<void(HKEY)> Value::*step) const {
    HKEY own = key;
    if (m_pSubkey != nullptr && RegCreateKeyA(key, m_pSubkey, &own) != ERROR_SUCCESS) {
        return;
    }
    for (const Value& value : m_values) {
        (value.*step)(own);
    }
    // Only a key opened here is closed. Without a subkey, own is the caller's key, which the
    // caller still needs.
    if (m_pSubkey != nullptr) {
        RegCloseKey(own);
    }
}
