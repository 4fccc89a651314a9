#pragma once

#include "OptionsLayout.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class CTooltip;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The options dialog of one stage ("BSP", "VIS", "LIGHT", "BSPC", or "GAME"
// for the game's launch options). It has no fixed content: each opening
// reads the stage's option definitions from "orvane.bdf" and the saved
// states from "buildoptions.bdf", creates a check box per option, a text
// field beside each option that has one and a caption per caption line,
// arranges them in columns and sizes itself to fit. Save stores the stage's
// command text (the setting named by the stage key and "Cmd") and rewrites
// "buildoptions.bdf", unless a checked option's text holds a double quote,
// or is not a number where the option's default text is one, which it
// refuses with a message; Cancel, Esc and the close box store nothing.
class frmBuildOptions : public QDialog {
    Q_OBJECT

public:
    // Creates the dialog, hidden and empty. appFolder holds the option files
    // and ends in '/'; newCommonControls gives the options titled tooltips.
    frmBuildOptions(QWidget* owner, std::string appFolder, bool newCommonControls);
    ~frmBuildOptions() override;

    // Opens the options dialog of a stage over its owner: the dialog is made
    // hidden, given the stage key and built on the first tick of its timer,
    // then shown modally, or closed after a message when there is nothing to
    // show. It deletes itself when it closes. While the owner has an options
    // dialog open or about to open, that dialog is returned instead.
    static frmBuildOptions* Open(QWidget* owner, const std::string& stageKey, const std::string& appFolder,
                                 bool newCommonControls);

    // The stage key, set by the opener before construction.
    std::string Tag;

    // True when option i (numbered from 1) has a text field.
    bool IsTxt(int i) const;

    // The number of options shown.
    int OptionCount() const { return static_cast<int>(chkOption.size()) - 1; }

    // The layout the dialog was built from, in twips (outer size).
    const options::OptionsLayout& Layout() const { return m_layout; }

    // The titled tooltips of the options, one per option that has one.
    std::vector<const CTooltip*> Tooltips() const;

    // Controls, named as the dialog names them. Element 0 of each set is the
    // hidden template; the options start at 1. txtInput(i) is null for an
    // option without a text field.
    QGroupBox* frameMain = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    std::vector<QCheckBox*> chkOption;
    std::vector<QLineEdit*> txtInput;
    std::vector<QLabel*> lblLabel;
    QTimer* tmrPopulate = nullptr;

private:
    void tmrPopulate_Timer();
    bool Populate();
    void ReportCutOffOptions();
    void ShowFailure(const QString& title, const QString& text);
    void CreateOption(const options::PlacedOption& placed, const options::OptionDefinition& def);
    void CreateCaption(const options::PlacedCaption& placed, const options::OptionDefinition& def);
    void SetTooltip(QCheckBox* box, const options::OptionDefinition& def);
    void chkOption_Click(int i);
    void cmdSave_Click();
    // False, after saying which, when a checked option's text holds a
    // double quote, or is not a number where its field takes one.
    bool TextsFitCommandLine(const std::vector<options::OptionState>& states);
    // Tells why the field's text can't be saved, then gives the field the
    // focus with its cursor at `cursor`.
    void RefuseText(QLineEdit* field, const QString& boxName, const QString& text, qsizetype cursor);
    int CaptionLineWidth(const std::string& caption);

    std::string m_appFolder;
    bool m_newCommonControls = false;
    std::vector<options::SavedEntry> m_saved;
    std::vector<options::OptionDefinition> m_definitions;
    // Per check option of the definitions, shown or not: the state it was
    // restored with. Options past the layout limit keep it when saved.
    std::vector<options::OptionState> m_restored;
    // The check options of m_definitions, one per state of m_restored.
    std::vector<const options::OptionDefinition*> m_checkDefinitions;
    // Per option with a text field, from 1: the text the field showed when
    // it was made. An unchanged field saves its restored bytes.
    std::vector<QString> m_shownTexts;
    std::vector<std::unique_ptr<CTooltip>> m_tooltips;
    options::OptionsLayout m_layout;
};
