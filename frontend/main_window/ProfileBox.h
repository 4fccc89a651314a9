#pragma once

#include "Profile.h"
#include "ProfileBook.h"

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>

class QAction;
class QMenu;
class frmMain;

// The main window's "Profile" box and the small menu beside it (Save, Save
// as, Delete). Choosing a profile applies it at once: the stage modes, the
// Pause boxes, Play after build and Use Logging are set in the window, the
// command texts stored, and the options dialogs' saved states rewritten, so
// they show what the command texts say. Once the choices differ from the
// profile, the box shows it as changed ("Quick test *") until it is saved
// over or under a new name. The profiles live in AppFolder's profiles file,
// read afresh before every change, so hand edits are never overwritten.
class ProfileBox : public QObject {
    Q_OBJECT

public:
    // The window's controls cmbProfile and cmdProfileMenu must exist.
    explicit ProfileBox(frmMain& window);
    ~ProfileBox() override;

    // The setting that keeps the name of the profile chosen last.
    static constexpr const char* kSetting = "Profile";

    // Reads the profiles file of AppFolder when it changed since the last
    // reading (or always, with `force`) and fills the box.
    void Reload(bool force = false);
    // Tells in a message box of the lines of the file that can't be read,
    // once for each new set of them.
    void TellProblems();

    // The choices in the window changed: the box shows whether they still
    // are the profile's.
    void ChoicesChanged();

    // The profile chosen, empty when none.
    const std::string& Current() const { return m_current; }
    // The choices differ from the chosen profile.
    bool Changed() const { return m_changed; }

    // What the box and its menu do.
    void Choose(const std::string& name);
    void Save();
    void SaveAs();
    void Delete();

    // The menu's actions.
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actDelete = nullptr;

private:
    std::filesystem::path File() const;
    // The file as it is now; a failure is shown and gives nothing.
    std::optional<profiles::ProfileBook> ReadBook(const QString& action);
    bool WriteBook(const profiles::ProfileBook& book, const QString& action);
    void Fill();
    profiles::BuildChoices ReadChoices() const;
    void ApplyChoices(const profiles::BuildChoices& choices);
    bool WriteSavedOptions(const profiles::Profile& profile);
    std::vector<std::string> SavedOptionLines() const;
    void Store(const std::string& name);
    // False, after saying which, when the profile holds values the file
    // can't hold (switches stored by hand or by an older version).
    bool ValuesFit(const profiles::Profile& profile, const QString& action);

    frmMain& m_window;
    QMenu* m_menu = nullptr;
    profiles::ProfileBook m_book;
    std::string m_current;
    bool m_changed = false;
    bool m_applying = false;
    // What the file was when read last, and the problems told of it.
    std::string m_fileStamp;
    std::string m_toldProblems;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
