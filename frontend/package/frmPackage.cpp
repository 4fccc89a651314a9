/*
 * Shows what a map's package would hold and lack, and writes it on request. The constructor builds
 * and connects the controls, then calls Look, which is the one place that fills m_plan and the
 * contents text. Look ends in UpdateWrite, which works out from m_plan, the output field and the
 * check box whether writing is allowed. Edits to the field or the box run UpdateWrite alone,
 * without reading the files again. Write calls Look first, so what it packs comes from a fresh
 * plan.
 */
#include "frmPackage.h"

#include "BaseGame.h"
#include "Controls.h"
#include "General.h"
#include "MapChecks.h"
#include "Registry.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fs = std::filesystem;
using ui::FromLocal;

frmPackage::frmPackage(const std::string& map, const std::string& baseGame, QWidget* parent)
    : QDialog(parent), m_map(map)
{
    setObjectName(QStringLiteral("frmPackage"));
    const fs::path path(map);
    const fs::path mod = package::ModFolderOf(path);
    // For /q3/mymod/maps/box.map and "baseq3" this gives /q3/baseq3. For a map outside a maps
    // folder it stays empty, which Look takes as the sign that no package can be made.
    if (!mod.empty())
        m_baseFolder = mod.parent_path() / baseGame;
    setWindowTitle(QStringLiteral("Package for release - ") + FromLocal(path.stem().string()));
    auto* layout = new QVBoxLayout(this);
    lblMap = ui::Named<QLabel>(this, "lblMap");
    lblMap->setText(FromLocal(map));
    layout->addWidget(lblMap);
    txtContents = ui::Named<QPlainTextEdit>(this, "txtContents");
    txtContents->setReadOnly(true);
    txtContents->setAccessibleName(QStringLiteral("What the package holds and lacks"));
    txtContents->setMinimumSize(560, 300);
    // The stretch of 1 gives this box the extra height when the window grows.
    layout->addWidget(txtContents, 1);
    auto* outputRow = new QHBoxLayout;
    auto* lblOutput = ui::Named<QLabel>(this, "lblOutput");
    lblOutput->setText(QStringLiteral("&Package file:"));
    outputRow->addWidget(lblOutput);
    txtOutput = ui::Named<QLineEdit>(this, "txtOutput");
    txtOutput->setAccessibleName(QStringLiteral("Package file"));
    // The buddy makes the label's Alt+P shortcut move the focus to the field.
    lblOutput->setBuddy(txtOutput);
    // For the same map the field starts as /q3/box.pk3, beside the mod folder and not in it.
    // Without a mod folder it stays empty, which alone keeps Write disabled.
    if (!mod.empty())
        txtOutput->setText(FromLocal((mod.parent_path() / (path.stem().string() + ".pk3")).string()));
    outputRow->addWidget(txtOutput, 1);
    cmdBrowse = ui::Named<QPushButton>(this, "cmdBrowse");
    cmdBrowse->setText(QStringLiteral("&Browse..."));
    outputRow->addWidget(cmdBrowse);
    layout->addLayout(outputRow);
    chkAllowMissing = ui::Named<QCheckBox>(this, "chkAllowMissing");
    chkAllowMissing->setText(QStringLiteral("Write the package though files are &missing"));
    layout->addWidget(chkAllowMissing);
    lblOutcome = ui::Named<QLabel>(this, "lblOutcome");
    lblOutcome->setWordWrap(true);
    layout->addWidget(lblOutcome);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdWrite = ui::Named<QPushButton>(this, "cmdWrite");
    cmdWrite->setText(QStringLiteral("&Write package"));
    cmdWrite->setDefault(true);
    buttons->addWidget(cmdWrite);
    cmdClose = ui::Named<QPushButton>(this, "cmdClose");
    cmdClose->setText(QStringLiteral("&Close"));
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);

    // Connected after the controls have their first values, so filling the output field above
    // doesn't run UpdateWrite before there is a plan. The call to Look below sets the first state.
    connect(cmdWrite, &QPushButton::clicked, this, &frmPackage::Write);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmPackage::Browse);
    connect(chkAllowMissing, &QCheckBox::toggled, this, &frmPackage::UpdateWrite);
    connect(txtOutput, &QLineEdit::textChanged, this, &frmPackage::UpdateWrite);
    Look();
}

frmPackage* frmPackage::Open(const std::string& map, QWidget* parent)
{
    // The base game the compiler reads: the one Directory Options name, else
    // that of the compiler's game.
    const std::string baseGame =
        build::CompilerBaseFolder(registry::GetSettingValue("BaseGame", ""), registry::GetSettingValue("CompGame", ""));
    auto* window = new frmPackage(map, baseGame, parent);
    // Closing the window deletes it, so the pointer returned to the caller must not be used after
    // that. show() returns at once and doesn't wait for the user.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// Makes the plan anew from the files on disk and lists it: missing files first, then warnings,
// then the entries. When the plan has an error, that is the only line shown.
void frmPackage::Look()
{
    QStringList lines;
    std::error_code ec;
    if (m_baseFolder.empty()) {
        // Clears what an earlier look found; otherwise UpdateWrite would still see its missing
        // files next to the new error.
        m_plan = {};
        m_plan.error = m_map + " doesn't lie in the maps folder of a mod folder (<game folder>/<mod>/maps/)";
    } else if (!fs::is_directory(m_baseFolder, ec)) {
        m_plan = {};
        m_plan.error = "the base game's folder " + m_baseFolder.string() +
                       " is not there, so what it ships can't be left out (the base game is set in Directory Options)";
    } else {
        package::PackageRequest request;
        request.map = m_map;
        request.baseFolder = m_baseFolder;
        // Passed on so that a package already written to this path isn't gathered into the new
        // one.
        request.output = txtOutput->text().toLocal8Bit().toStdString();
        m_plan = package::PlanPackage(request);
    }
    if (!m_plan.error.empty()) {
        lines << QStringLiteral("No package can be made: ") + FromLocal(m_plan.error);
    } else {
        if (!m_plan.assets.missing.empty()) {
            lines << QStringLiteral("Missing (found nowhere):");
            for (const package::MissingAsset& missing : m_plan.assets.missing) {
                QString line = QStringLiteral("  ") + FromLocal(missing.what + " " + missing.name);
                if (missing.faces > 0)
                    line += QStringLiteral(" (%1 face%2)").arg(missing.faces).arg(missing.faces == 1 ? "" : "s");
                if (missing.line > 0)
                    line += QStringLiteral(", line %1").arg(missing.line);
                lines << line;
            }
        }
        if (!m_plan.warnings.empty()) {
            lines << QStringLiteral("Warnings:");
            for (const std::string& warning : m_plan.warnings)
                lines << QStringLiteral("  ") + FromLocal(warning);
        }
        lines << QStringLiteral("The package holds %1 files (%2 the base game ships left out):")
                     .arg(m_plan.entries.size())
                     .arg(m_plan.assets.fromBaseGame);
        for (const package::PackageEntry& entry : m_plan.entries)
            lines << QStringLiteral("  ") + FromLocal(entry.name) + QStringLiteral("  (") + FromLocal(entry.source) +
                         QStringLiteral(")");
    }
    txtContents->setPlainText(lines.join(QLatin1Char('\n')));
    // Each path through Look ends here, so the button and the check box always follow the plan
    // just made.
    UpdateWrite();
}

// The check box only matters while files are missing, so it is hidden otherwise. It keeps its tick
// while hidden, and the tick counts again if a later look finds something missing.
void frmPackage::UpdateWrite()
{
    const bool missing = !m_plan.assets.missing.empty();
    chkAllowMissing->setVisible(missing);
    // Writing needs a plan without an error, an output path that isn't blank, and either nothing
    // missing or the box ticked. With 2 files missing and the box clear, the button is off and the
    // label says that 2 files are found nowhere.
    cmdWrite->setEnabled(m_plan.error.empty() && !txtOutput->text().trimmed().isEmpty() &&
                         (!missing || chkAllowMissing->isChecked()));
    if (m_plan.error.empty() && missing && !chkAllowMissing->isChecked())
        lblOutcome->setText(QStringLiteral("%1 file%2 the map uses %3 found nowhere: players would see the missing "
                                           "texture in their place.")
                                .arg(m_plan.assets.missing.size())
                                .arg(m_plan.assets.missing.size() == 1 ? "" : "s")
                                .arg(m_plan.assets.missing.size() == 1 ? "is" : "are"));
    else if (!m_plan.error.empty())
        lblOutcome->setText(QStringLiteral("No package can be made."));
}

// Cancelling gives an empty name, which leaves the field as it was. A new name goes through the
// field's textChanged signal, so UpdateWrite runs without being called here.
void frmPackage::Browse()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Package file"), txtOutput->text(),
                                                        QStringLiteral("Packages (*.pk3)"));
    if (!chosen.isEmpty())
        txtOutput->setText(chosen);
}

void frmPackage::Write()
{
    // Looked at anew: the map or its files may have changed since.
    Look();
    // Look has just set the button's state through UpdateWrite, so this tests the fresh plan. If a
    // file has gone missing since the click was allowed and the box is clear, nothing is written
    // and the label tells why.
    if (!cmdWrite->isEnabled())
        return;
    // UpdateWrite enables the button only when the trimmed text isn't empty, so there is a path
    // here.
    const fs::path output = txtOutput->text().trimmed().toLocal8Bit().toStdString();
    const std::string failure = package::WritePackage(output, m_plan);
    if (!failure.empty()) {
        lblOutcome->setText(QStringLiteral("The package was not written: ") + FromLocal(failure));
        return;
    }
    // Set after Look, whose UpdateWrite call may put its own text in the label. With 12 entries
    // and 1 missing file the line ends in "12 files, 1 missing".
    lblOutcome->setText(QStringLiteral("Wrote %1: %2 files%3")
                            .arg(FromLocal(output.string()))
                            .arg(m_plan.entries.size())
                            .arg(m_plan.assets.missing.empty()
                                     ? QString()
                                     : QStringLiteral(", %1 missing").arg(m_plan.assets.missing.size())));
}
