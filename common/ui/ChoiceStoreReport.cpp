/*
 * Saves dialog values one after another and tells the user when a store fails. The long message,
 * shown once per run, is guarded by one flag that the functions here share. ReportSaveNotStored
 * tries that message first and falls back to a shorter box when the flag is already set.
 */
#include "ChoiceStoreReport.h"

#include "Controls.h"
#include "General.h"

namespace ui {
namespace {

bool& Reported()
{
    static bool reported = false;
    return reported;
}

} // namespace

bool ReportChoiceNotStored(QWidget* parent, const registry::StoreResult& result, const QString& consequence)
{
    if (result.ok || Reported())
        return false;
    // Set before the box is shown: the box runs an event loop, and a choice
    // stored meanwhile must not open a second one.
    Reported() = true;
    // Each arg call fills the lowest-numbered places still open: three texts take %1 to %3, the
    // error number %4, the last two %5 and %6.
    ShowErrorBox(parent, QStringLiteral("Choice not stored"),
                 QStringLiteral("%1\r\n\r\n%2:\r\n%3\r\n#%4: %5\r\n\r\n"
                                "This is reported once while %6 runs.")
                     .arg(consequence, QString::fromLatin1(registry::SettingsUnwritableWords()),
                          FromLocal(result.file.string()))
                     .arg(result.errorNumber)
                     .arg(FromLocal(result.errorText), FromLocal(registry::SettingsProduct())),
                 QStringLiteral("ChoiceNotStoredBox"));
    return true;
}

void ReportSaveNotStored(QWidget* dialog, const registry::StoreResult& result, const QString& command,
                         const QString& consequence)
{
    // True from ReportChoiceNotStored means its box has just answered this save, so a second box
    // would repeat it.
    if (result.ok || ReportChoiceNotStored(dialog, result, consequence))
        return;
    ShowErrorBox(dialog, command + QStringLiteral(" error"),
                 QStringLiteral("Error in %1:\r\n#%2: %3: %4\r\n%5")
                     .arg(command)
                     .arg(result.errorNumber)
                     .arg(FromLocal(result.errorText), FromLocal(result.file.string()), consequence),
                 QStringLiteral("SaveErrorBox"));
}

bool StoreDialogValues(QWidget* dialog, const std::vector<std::pair<std::string, std::string>>& values,
                       const QString& command, const QString& consequence)
{
    for (const auto& [name, value] : values) {
        const registry::StoreResult stored = registry::SaveSettingValue(name, value);
        // Values before the failing one stay stored: if the second of three fails, the first is
        // saved and the third is not tried.
        if (!stored.ok) {
            ReportSaveNotStored(dialog, stored, command, consequence);
            return false;
        }
    }
    return true;
}

bool ChoiceNotStoredReported()
{
    return Reported();
}

void ForgetChoiceNotStoredReport()
{
    Reported() = false;
}

} // namespace ui
