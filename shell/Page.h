#pragma once

#include "ChildDialog.h"
#include "PageSettings.h"
#include "Registry.h"

#include <string>

// A tab of the main window: a child dialog built from its template, with its settings under
// the window's settings key. The main window holds its pages in one list (title, template,
// page) and treats them all alike.
class CPage : public CChildDialog {
    Q_OBJECT

public:
    // settingsKey: the page's own key under the window's settings key; null for values
    // directly under it.
    explicit CPage(const char* settingsKey = nullptr, QWidget* parent = nullptr)
        : CChildDialog(parent), m_settings(settingsKey) {}

    // Builds the page from its template as a hidden child of parent.
    virtual bool Create(int templateId, QWidget* parent) = 0;
    // Reads and writes the page's values under the open settings key, which the caller owns.
    virtual void LoadSettings(reg::HKEY key) { m_settings.Load(key); }
    virtual void SaveSettings(reg::HKEY key) { m_settings.Save(key); }

    // Whether the page lists a model's paths for the user to change (OpenModel).
    virtual bool OpensModels() const { return false; }
    // Shows the model at path (the system's bytes) with its paths listed.
    virtual void OpenModel(const std::string&) {}

signals:
    // Every setting of the window is to be saved now: a run is about to begin.
    void SaveSettingsRequested();
    // The model at path (the system's bytes) is to be opened on the page that OpensModels,
    // for its paths to be changed.
    void OpenModelRequested(const std::string& path);

protected:
    // The page's values, listed once its controls exist.
    CPageSettings m_settings;
};
