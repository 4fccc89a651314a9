#pragma once

#include "Registry.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

class QWidget;

// Telling the user that a choice could not be stored in the settings file.
// A window stores many choices (every mode and box), and once the file
// can't be written every one of them fails the same way: the user is told
// once per program run, with the file and the system's reason.
namespace ui {

// Shows, the first time in this run that a store fails, a message box over
// `parent`: `consequence` (what became of the choice), then the settings
// file and the system's reason. True when it showed the message now; false
// for a result that is ok or when the run was told before.
bool ReportChoiceNotStored(QWidget* parent, const registry::StoreResult& result, const QString& consequence);

// For a dialog's Save whose values could not be stored (the dialog stays
// open): the once-per-run message when the run has not been told yet, else
// the command's own error box, titled `command` and " error", with the
// error number, the reason, the file and `consequence`. Every failed Save
// is answered by one message.
void ReportSaveNotStored(QWidget* dialog, const registry::StoreResult& result, const QString& command,
                         const QString& consequence);

// Stores a dialog's values in order. At the first that can't be stored it
// stops and reports the failure as ReportSaveNotStored does; false then,
// and the dialog should stay open.
bool StoreDialogValues(QWidget* dialog, const std::vector<std::pair<std::string, std::string>>& values,
                       const QString& command, const QString& consequence);

// Whether a failure was reported in this run.
bool ChoiceNotStoredReported();

// Forgets that a failure was reported, so the next one is shown again
// (tests start each case afresh).
void ForgetChoiceNotStoredReport();

} // namespace ui
