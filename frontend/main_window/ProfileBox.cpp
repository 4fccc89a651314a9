/*
 * Keeps the profile box, the profiles file and the window's build choices in step. m_book is the
 * file as last read or written, and m_current names the chosen profile, which Store also writes to
 * the settings. Choose, Save, SaveAs and Delete read the file afresh through ReadBook; those that
 * change it alter their own copy, write it with WriteBook and refill the box only when that
 * worked. ChoicesChanged has to be called after the window's choices change, and m_applying
 * silences it while a profile is being applied.
 */
#include "ProfileBox.h"

#include "Controls.h"
#include "FileStamp.h"
#include "General.h"
#include "Registry.h"
#include "SavedOptions.h"
#include "TextFile.h"
#include "frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QToolButton>

namespace {

using ui::FromLocal;
using ui::ToLocal;

using platform::FileStamp;

} // namespace

// Builds the menu and its connections but doesn't read the file; the box is filled by the first
// Reload, whether called directly or set off by the window's activation.
ProfileBox::ProfileBox(frmMain& window)
    : QObject(&window)
    , m_window(window)
{
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("mnuProfile"));
    actSave = m_menu->addAction(QStringLiteral("&Save"));
    actSave->setObjectName(QStringLiteral("actSaveProfile"));
    actSaveAs = m_menu->addAction(QStringLiteral("Save &as..."));
    actSaveAs->setObjectName(QStringLiteral("actSaveProfileAs"));
    actDelete = m_menu->addAction(QStringLiteral("&Delete"));
    actDelete->setObjectName(QStringLiteral("actDeleteProfile"));
    // Shown without a nested event loop, like the window's other menus.
    connect(m_window.cmdProfileMenu, &QToolButton::clicked, this, [this] {
        QToolButton* button = m_window.cmdProfileMenu;
        m_menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    connect(actSave, &QAction::triggered, this, &ProfileBox::Save);
    connect(actSaveAs, &QAction::triggered, this, &ProfileBox::SaveAs);
    connect(actDelete, &QAction::triggered, this, &ProfileBox::Delete);
    // The file may have been edited by hand since the box was filled.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        Reload();
        TellProblems();
    });
    window.installEventFilter(this);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so
    // ChoicesChanged can move the selection without applying a profile. The name is taken from the
    // item's data, as its text may carry the mark for changed choices.
    connect(m_window.cmbProfile, &QComboBox::activated, this, [this](int index) {
        Choose(ToLocal(m_window.cmbProfile->itemData(index).toString()));
    });
    // The stored name may belong to a profile that is gone from the file; Fill drops it then.
    m_current = registry::GetSettingValue(kSetting, "");
}

ProfileBox::~ProfileBox() = default;

bool ProfileBox::eventFilter(QObject* watched, QEvent* event)
{
    // Back in the window, perhaps from editing the file: the box shows it.
    if (watched == &m_window && event->type() == QEvent::WindowActivate)
        Reload();
    // The activation is passed on, as the window still has to handle it.
    return QObject::eventFilter(watched, event);
}

std::filesystem::path ProfileBox::File() const
{
    return std::filesystem::path(program::AppFolder()) / profiles::ProfilesFileName;
}

void ProfileBox::Reload(bool force)
{
    const std::string stamp = FileStamp(File());
    // An unchanged stamp leaves the book and the box alone, which keeps the call on each
    // activation cheap.
    if (!force && stamp == m_fileStamp)
        return;
    // The stamp is taken before the file is read. An edit that falls in between leaves the older
    // stamp here, so the next Reload sees a difference and reads again.
    m_fileStamp = stamp;
    const profiles::ProfileBookRead read = profiles::ReadProfileBook(File());
    // A failed read shows no message here: the box just becomes empty. ReadBook is the one that
    // reports failures.
    m_book = read.ok ? read.book : profiles::ProfileBook{};
    Fill();
}

void ProfileBox::TellProblems()
{
    std::string text;
    for (const profiles::ProfileProblem& problem : m_book.Problems())
        text += problem.Text() + "\n";
    if (text.empty() || text == m_toldProblems)
        return;
    // Kept before the box opens, so a call that arrives while it is shown finds the text already
    // told.
    m_toldProblems = text;
    ui::ShowErrorBox(&m_window, QStringLiteral("Profiles"),
                     QStringLiteral("Some lines of %1 can't be read. They are kept as they are, and the profiles "
                                    "hold the rest:\r\n")
                             .arg(FromLocal(File().string())) +
                         FromLocal(text),
                     QStringLiteral("ProfileProblemsBox"));
}

void ProfileBox::Fill()
{
    QComboBox* box = m_window.cmbProfile;
    // Clearing and filling the box changes its current index. The signals stay blocked to the end
    // of this function, including the changes made by ChoicesChanged.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string& name : m_book.Names())
        box->addItem(FromLocal(name), FromLocal(name));
    // The chosen profile is no longer in the book, so none is chosen. The stored setting is not
    // touched here.
    if (!m_book.Find(m_current))
        m_current.clear();
    // Selects the chosen entry again after the clear, marks it if needed and sets the menu's
    // actions.
    ChoicesChanged();
}

void ProfileBox::ChoicesChanged()
{
    // While a profile is applied, each control reports its own change, and a half-set window would
    // count as changed. Choose calls Fill at the end, which makes the comparison once.
    if (m_applying)
        return;
    QComboBox* box = m_window.cmbProfile;
    const profiles::Profile* profile = m_book.Find(m_current);
    m_changed = profile && !profiles::Matches(*profile, ReadChoices());
    // Searched by data, as the text may carry the mark. An index of -1 leaves the box without a
    // selection.
    const int index = profile ? box->findData(FromLocal(m_current)) : -1;
    for (int i = 0; i < box->count(); ++i) {
        const QString name = box->itemData(i).toString();
        // The mark goes to the chosen entry alone, so an entry that was marked before gets its
        // plain name back.
        const QString shown = FromLocal(profiles::ShownName(ToLocal(name), i == index && m_changed));
        if (box->itemText(i) != shown)
            box->setItemText(i, shown);
    }
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
    actSave->setEnabled(profile != nullptr);
    actDelete->setEnabled(profile != nullptr);
}

// The modes and check boxes come from the window's controls, the command texts from the stored
// settings, where ApplyChoices puts them too.
profiles::BuildChoices ProfileBox::ReadChoices() const
{
    profiles::BuildChoices choices;
    // The rows must keep the order of build::Stage, since the index is cast to a stage below.
    // Within a row the buttons are None, Normal and Custom.
    const std::array<std::array<QRadioButton*, 3>, build::StageCount> modes = {
        m_window.optBSP, m_window.optVIS, m_window.optLIGHT, m_window.optBSPC};
    const std::array<QCheckBox*, build::StageCount> pauses = {m_window.chkPauseAfterBSP, m_window.chkPauseAfterVis,
                                                              m_window.chkPauseAfterLight, m_window.chkPauseAfterBSPC};
    for (std::size_t s = 0; s < build::StageCount; ++s) {
        choices.modes[s] = modes[s][2]->isChecked()   ? build::StageMode::Custom
                           : modes[s][1]->isChecked() ? build::StageMode::Normal
                                                      : build::StageMode::None;
        choices.commandTexts[s] =
            registry::GetSettingValue(std::string(build::StageKey(static_cast<build::Stage>(s))) + "Cmd", "");
        choices.pauses[s] = pauses[s]->isChecked();
    }
    choices.gameCmd = registry::GetSettingValue("GAMECmd", " ");
    choices.playAfterBuild = m_window.chkPlayAfterBuild->isChecked();
    choices.useLogging = m_window.chkUseLogging->isChecked();
    choices.useLoggingAvailable = m_window.chkUseLogging->isEnabled();
    return choices;
}

void ProfileBox::ApplyChoices(const profiles::BuildChoices& choices)
{
    const std::array<std::array<QRadioButton*, 3>, build::StageCount> modes = {
        m_window.optBSP, m_window.optVIS, m_window.optLIGHT, m_window.optBSPC};
    const std::array<QCheckBox*, build::StageCount> pauses = {m_window.chkPauseAfterBSP, m_window.chkPauseAfterVis,
                                                              m_window.chkPauseAfterLight, m_window.chkPauseAfterBSPC};
    // The controls store what they are set to, as a click would.
    for (std::size_t s = 0; s < build::StageCount; ++s) {
        // The mode's number serves as the button's index, so StageMode must count None, Normal,
        // Custom from 0. Checking one button unchecks the other two of its group.
        modes[s][static_cast<std::size_t>(choices.modes[s])]->setChecked(true);
        pauses[s]->setChecked(choices.pauses[s]);
        registry::SaveSettingValue(std::string(build::StageKey(static_cast<build::Stage>(s))) + "Cmd",
                                   choices.commandTexts[s]);
    }
    registry::SaveSettingValue("GAMECmd", choices.gameCmd);
    m_window.chkPlayAfterBuild->setChecked(choices.playAfterBuild);
    // The box is disabled until the Logging Options are set; a profile must not switch logging on
    // before that, so the check mark stays as it is.
    if (m_window.chkUseLogging->isEnabled())
        m_window.chkUseLogging->setChecked(choices.useLogging);
}

// A file that is missing or can't be read counts as having no lines.
std::vector<std::string> ProfileBox::SavedOptionLines() const
{
    const std::filesystem::path file = std::filesystem::path(program::AppFolder()) / options::SavedOptionsFileName;
    const platform::TextLines read = platform::ReadTextLines(file);
    return read.ok ? read.lines : std::vector<std::string>();
}

bool ProfileBox::WriteSavedOptions(const profiles::Profile& profile)
{
    if (profile.options.empty())
        return true;
    const std::filesystem::path file = std::filesystem::path(program::AppFolder()) / options::SavedOptionsFileName;
    const platform::TextLines read = platform::ReadTextLines(file);
    // A missing file is no failure: the text below is then made from an empty list of lines, and
    // the write creates the file.
    if (!read.ok && read.errorNumber != ENOENT) {
        ui::ShowErrorBox(&m_window, QStringLiteral("Profile error"),
                         QStringLiteral("The options dialogs' saved states can't be read, so they were left as they "
                                        "are:\r\n%1: %2")
                             .arg(FromLocal(read.errorText), FromLocal(file.string())),
                         QStringLiteral("ProfileErrorBox"));
        return false;
    }
    std::string text;
    // The file's present lines are handed over with the profile, so the new text is made from both
    // and not from the profile alone.
    for (const std::string& line : profiles::SavedOptionLinesWith(profile, read.lines))
        text += line + "\r\n";
    const platform::WriteResult written = platform::WriteFileAtomically(file, text);
    if (!written.ok) {
        ui::ShowErrorBox(&m_window, QStringLiteral("Profile error"),
                         QStringLiteral("The options dialogs' saved states can't be written, so they may not show "
                                        "the profile's switches:\r\n%1: %2")
                             .arg(FromLocal(written.errorText), FromLocal(file.string())),
                         QStringLiteral("ProfileErrorBox"));
        return false;
    }
    return true;
}

// Reads whatever the stamp says, and tells of a failure, unlike Reload. The caller gets a copy to
// change, while m_book stays as the file is until WriteBook succeeds.
std::optional<profiles::ProfileBook> ProfileBox::ReadBook(const QString& action)
{
    const profiles::ProfileBookRead read = profiles::ReadProfileBook(File());
    if (!read.ok) {
        ui::ShowErrorBox(&m_window, QStringLiteral("Profile error"),
                         QStringLiteral("%1: the profiles can't be read:\r\n%2: %3")
                             .arg(action, FromLocal(read.errorText), FromLocal(File().string())),
                         QStringLiteral("ProfileErrorBox"));
        return std::nullopt;
    }
    m_fileStamp = FileStamp(File());
    m_book = read.book;
    TellProblems();
    return read.book;
}

bool ProfileBox::WriteBook(const profiles::ProfileBook& book, const QString& action)
{
    const std::string problem = profiles::WriteProfileBook(File(), book);
    if (!problem.empty()) {
        ui::ShowErrorBox(&m_window, QStringLiteral("Profile error"),
                         QStringLiteral("%1: the profiles can't be written; nothing was changed:\r\n%2")
                             .arg(action, FromLocal(problem)),
                         QStringLiteral("ProfileErrorBox"));
        return false;
    }
    // Taken over only after the write worked. The new stamp keeps the next Reload from reading
    // back what was just written.
    m_book = book;
    m_fileStamp = FileStamp(File());
    return true;
}

bool ProfileBox::ValuesFit(const profiles::Profile& profile, const QString& action)
{
    // Written, such a value would come back as a line the file can't read.
    std::string text;
    for (const std::string& problem : profiles::ValueProblems(profile))
        text += problem + "\n";
    if (text.empty())
        return true;
    ui::ShowErrorBox(&m_window, QStringLiteral("Profile error"),
                     QStringLiteral("%1: nothing was saved, as a profile can't hold these values:\r\n%2"
                                    "Saving the stage's options dialog again stores switches a profile can hold.")
                         .arg(action, FromLocal(text)),
                     QStringLiteral("ProfileErrorBox"));
    return false;
}

void ProfileBox::Store(const std::string& name)
{
    m_current = name;
    registry::SaveSettingValue(kSetting, name);
}

void ProfileBox::Choose(const std::string& name)
{
    std::optional<profiles::ProfileBook> book = ReadBook(QStringLiteral("Choose"));
    const profiles::Profile* profile = book ? book->Find(name) : nullptr;
    // The file can't be read or has lost this name. The user's click has already moved the box, so
    // Fill puts it back to the profile in m_current.
    if (!profile) {
        Fill();
        return;
    }
    m_applying = true;
    // The present choices are read before any control is set, and Applied combines them with the
    // profile.
    ApplyChoices(profiles::Applied(*profile, ReadChoices()));
    m_applying = false;
    // A failure is shown but doesn't undo the choice, as the window's controls and the command
    // texts are already set.
    WriteSavedOptions(*profile);
    Store(name);
    Fill();
}

void ProfileBox::Save()
{
    if (m_current.empty()) {
        SaveAs();
        return;
    }
    // Captured and checked before the file is read, so values that don't fit end the action with
    // the file untouched.
    const profiles::Profile captured = profiles::Capture(m_current, ReadChoices(), SavedOptionLines());
    if (!ValuesFit(captured, QStringLiteral("Save")))
        return;
    std::optional<profiles::ProfileBook> book = ReadBook(QStringLiteral("Save"));
    if (!book)
        return;
    book->Put(captured);
    if (WriteBook(*book, QStringLiteral("Save")))
        Fill();
}

void ProfileBox::SaveAs()
{
    // Checked before the name is asked for, so the user doesn't type one for choices that can't be
    // saved.
    if (!ValuesFit(profiles::Capture(m_current, ReadChoices(), SavedOptionLines()), QStringLiteral("Save as")))
        return;
    QString name = FromLocal(m_current);
    // Asks until the name is acceptable or the dialog is cancelled. The last input is offered
    // again, so it can be corrected instead of retyped.
    for (;;) {
        QInputDialog ask(&m_window);
        ask.setObjectName(QStringLiteral("ProfileNameDialog"));
        ask.setWindowTitle(QStringLiteral("Save profile as"));
        ask.setLabelText(QStringLiteral("Name of the profile:"));
        ask.setTextValue(name);
        if (ask.exec() != QDialog::Accepted)
            return;
        name = ask.textValue();
        const std::string problem = profiles::NameProblem(ToLocal(name));
        if (problem.empty())
            break;
        ui::ShowErrorBox(&m_window, QStringLiteral("Save profile as"), FromLocal(problem),
                         QStringLiteral("ProfileNameErrorBox"));
    }
    // Read after the name dialog, which may stay open for long, so the question about replacing
    // goes by the file as it is now.
    std::optional<profiles::ProfileBook> book = ReadBook(QStringLiteral("Save as"));
    if (!book)
        return;
    const std::string chosen = ToLocal(name);
    // Saving under the current name asks nothing, as that is the same as Save.
    if (chosen != m_current && book->Find(chosen)) {
        QMessageBox replace(QMessageBox::Question, QStringLiteral("Save profile as"),
                            QStringLiteral("There is a profile named \"%1\". Replace it?").arg(name),
                            QMessageBox::Yes | QMessageBox::No, &m_window);
        replace.setObjectName(QStringLiteral("ReplaceProfileBox"));
        replace.setDefaultButton(QMessageBox::No);
        if (replace.exec() != QMessageBox::Yes)
            return;
    }
    book->Put(profiles::Capture(chosen, ReadChoices(), SavedOptionLines()));
    if (!WriteBook(*book, QStringLiteral("Save as")))
        return;
    Store(chosen);
    Fill();
}

void ProfileBox::Delete()
{
    if (m_current.empty())
        return;
    QMessageBox confirm(QMessageBox::Question, QStringLiteral("Delete profile"),
                        QStringLiteral("Delete the profile \"%1\"?").arg(FromLocal(m_current)),
                        QMessageBox::Yes | QMessageBox::No, &m_window);
    confirm.setObjectName(QStringLiteral("DeleteProfileBox"));
    confirm.setDefaultButton(QMessageBox::No);
    if (confirm.exec() != QMessageBox::Yes)
        return;
    // Read only after the question is answered, so edits made to the file meanwhile are kept.
    std::optional<profiles::ProfileBook> book = ReadBook(QStringLiteral("Delete"));
    if (!book)
        return;
    book->Remove(m_current);
    if (!WriteBook(*book, QStringLiteral("Delete")))
        return;
    // No profile is chosen from here on, while the window keeps the choices it shows.
    Store("");
    Fill();
}
