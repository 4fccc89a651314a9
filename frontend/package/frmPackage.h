#pragma once

#include "Package.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Package for release": what the map's package holds, what it lacks and
// why, the .pk3 to write (the game folder's NAME.pk3 at first, where the
// game doesn't read it) and Write. With files missing, Write waits for
// "Write the package though files are missing".
class frmPackage : public QDialog {
    Q_OBJECT
public:
    // `map` the .map or .bsp; `baseGame` the base game's folder name.
    frmPackage(const std::string& map, const std::string& baseGame, QWidget* parent = nullptr);

    // Opens the window for the map, deleted when closed.
    static frmPackage* Open(const std::string& map, QWidget* parent);

private:
    void Look();
    void Write();
    void Browse();
    void UpdateWrite();

    std::string m_map;
    std::filesystem::path m_baseFolder;
    package::PackagePlan m_plan;
    QLabel* lblMap = nullptr;
    QPlainTextEdit* txtContents = nullptr;
    QLineEdit* txtOutput = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QCheckBox* chkAllowMissing = nullptr;
    QLabel* lblOutcome = nullptr;
    QPushButton* cmdWrite = nullptr;
    QPushButton* cmdClose = nullptr;
};
