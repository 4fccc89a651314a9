#pragma once

#include "LoggingOptionsChecks.h"

#include <QDialog>

#include <memory>
#include <string>

class CTooltip;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Logging Options dialog: the port the build log listener starts from,
// whether it may move on to the ports above it, the log file's name ("%f"
// standing for the map name) and the folder for log files. Each opening
// loads the stored settings; Save stores them, with SetLog, only when every
// check passes; Cancel, Esc and the close box store nothing. Shown modally
// with exec().
class frmLoggingOptions : public QDialog {
    Q_OBJECT

public:
    // appFolder: the front-end's folder (ending in '/'), the log folder
    // when none is stored; empty means the executable's own folder.
    explicit frmLoggingOptions(QWidget* owner = nullptr, const std::string& appFolder = {});
    ~frmLoggingOptions() override;

    // The titled tooltip of chkAutoIncrement.
    const CTooltip* AutoIncrementTooltip() const { return m_autoIncrementTip.get(); }

private:
    void Form_Load();
    void cmdSave_Click();
    void cmdBSPC_Click();
    QLineEdit* Box(logging::LoggingOptionsBox which) const;

    std::string m_appFolder;
    std::unique_ptr<CTooltip> m_autoIncrementTip;

    QLineEdit* txtPort;
    QGroupBox* Frame1;
    QLabel* Label1;
    QCheckBox* chkAutoIncrement;
    QLabel* Label2;
    QLineEdit* txtLogFilename;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* txtBSPC;
    QPushButton* cmdBSPC;
    QPushButton* cmdSave;
    QPushButton* cmdCancel;
};
