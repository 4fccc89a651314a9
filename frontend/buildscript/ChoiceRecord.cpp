/*
 * Turns the choices of a build, and the lines of the three files that go with them, into the one
 * BatchInput that the batch maker takes. ReadChoiceRecord does the disk reads and keeps a failed
 * one as a value; BatchInputOf later works on that record alone and returns the first failure it
 * meets. Where a Custom stage has no stored command text, UnsavedCommandText derives one, and
 * NumberMisfit then checks whichever text the stage will run with.
 */
#include "ChoiceRecord.h"

#include "BatchSyntax.h"
#include "DefinitionFiles.h"
#include "GenerateExecLine.h"
#include "MapEntry.h"
#include "NumberFields.h"
#include "OptionFiles.h"
#include "SavedOptions.h"

#include <cerrno>

namespace build {
namespace {

// The command text of a stage whose options were never saved: the one its
// options dialog shows and would store, from the stage command file's
// definitions and the saved option states. A text with a double quote is
// refused, as the dialog refuses it: put in for "%t" it can't arrive
// whole, even where its quotes pair up.
Result<std::string> UnsavedCommandText(const std::vector<std::string>& stageFile,
                                       const std::vector<std::string>& savedOptions, Stage stage)
{
    const char* key = StageKey(stage);
    const std::vector<options::OptionState> states = options::RestoredStates(
        options::ReadStageDefinitions(stageFile, key), options::ReadStageEntries(savedOptions, key));
    for (const options::OptionState& s : states) {
        // Only an option that is checked and has a text field is tested, so a quote left in the
        // text of an unchecked option doesn't stop the build.
        if (s.hasTextField && s.checked && !platform::FitsBetweenQuotes(s.text))
            return BuildError{EINVAL, "The text of the " + std::string(key) + " option " + s.switchText + " in " +
                                          options::SavedOptionsFileName +
                                          " holds a double quote, which can't stand in a command line: " + s.text +
                                          ". Open the " + key + " options dialog, change the text and save it."};
    }
    return options::BuildCommandText(states);
}

// A Custom stage's switches that give an option taking a number some other
// text ("-samplesize abc", stored by an older Orvane, by hand or in a
// profile): the compiler would read it as 0 or as a switch of its own.
std::optional<BuildError> NumberMisfit(const std::vector<std::string>& stageFile, Stage stage,
                                       const std::string& commandText, bool stored)
{
    const char* key = StageKey(stage);
    const std::vector<options::OptionDefinition> definitions = options::ReadStageDefinitions(stageFile, key);
    const std::optional<options::NumberMisfit> misfit = options::FindNumberMisfit(commandText, definitions);
    if (!misfit)
        return std::nullopt;
    const std::string caption = misfit->definition->caption;
    // The flag `stored` changes nothing but the wording, so that the user learns where the bad
    // text sits: for VIS either "The VIS switches (VISCmd)" or the saved options file.
    const std::string source = stored ? "The " + std::string(key) + " switches (" + key + "Cmd)"
                                      : "The " + std::string(key) + " options saved in " +
                                            options::SavedOptionsFileName;
    return BuildError{EINVAL, source + " give \"" + caption + "\" the text " + misfit->value + " (" + misfit->piece +
                                  "), but it takes " + options::NumberFieldRule(*misfit->definition) +
                                  ". Give it a number in the " + key +
                                  " options dialog and save it (with a profile chosen, save over the profile too)."};
}

} // namespace

ChoiceFiles ReadChoiceFiles(const std::string& appFolder)
{
    ChoiceFiles files;
    files.stageCommands = ReadDefinitionLines(appFolder + StageCommandFileName);
    files.customBatch = ReadDefinitionLines(appFolder + CustomBatchFileName);
    files.savedOptions = options::ReadSavedOptionLines(appFolder + options::SavedOptionsFileName);
    return files;
}

ChoiceRecord ReadChoiceRecord(const CommandContext& context)
{
    return ChoiceRecord{context, ReadChoiceFiles(context.appFolder)};
}

Result<BatchInput> BatchInputOf(const ChoiceRecord& record, int logPort)
{
    const CommandContext& context = record.context;
    const WindowState& window = context.window;
    const BuildSettings& settings = context.settings;
    const char sep = context.separator;
    if (std::optional<BuildError> bad = CheckEntryQuoting(window.entry))
        return *bad;

    // An unreadable stage command file fails the build whatever modes are chosen, while a missing
    // one arrives as an empty list and passes. The check also has to come before the loop and the
    // parsers below, which dereference the result.
    const Result<std::vector<std::string>>& stageFile = record.files.stageCommands;
    if (!stageFile)
        return stageFile.error();
    Result<std::string> mapName = MapName(window.entry, sep);
    if (!mapName)
        return mapName.error();
    if (!record.files.customBatch)
        return record.files.customBatch.error();
    const std::string mapPath = MapPath(window.entry, settings.gameDir, sep);

    BatchInput in;
    in.separator = sep;
    in.entry = window.entry;
    in.q3map2 = settings.q3map2;
    in.gameDir = settings.gameDir;
    in.compGame = settings.compGame;
    in.baseGame = settings.baseGame;
    in.bspcExe = settings.bspcExe;
    in.gameExe = settings.gameExe;
    // A stage whose line this build doesn't write can't fail it.
    auto lineWritten = [&window](size_t i) {
        // Mirrors the conditions under which MakeBatchPieces writes a stage: BSPC depends on its
        // availability alone, the other three on a full build. The two must change together, or a
        // bad text of an unwritten stage would stop the build, or one of a written stage would
        // pass unchecked.
        return i == static_cast<size_t>(Stage::Bspc) ? window.bspcAvailable : window.kind == BuildKind::Full;
    };
    // The index is the Stage value. A stage without a stored text that doesn't run as Custom keeps
    // its text as it was in the new BatchInput; that does no harm, as MakeBatchPieces reads the
    // command text in Custom mode only.
    for (size_t i = 0; i < in.commandTexts.size(); ++i) {
        const bool runsCustom = window.modes[i] == StageMode::Custom && lineWritten(i);
        // Only a missing setting leads to the derived text. One that was stored empty counts as
        // stored and is taken as it is.
        if (settings.commandTexts[i])
            in.commandTexts[i] = *settings.commandTexts[i];
        else if (runsCustom) {
            Result<std::string> unsaved =
                UnsavedCommandText(*stageFile, record.files.savedOptions, static_cast<Stage>(i));
            if (!unsaved)
                return unsaved.error();
            in.commandTexts[i] = *unsaved;
        }
        if (runsCustom) {
            // Runs after the text is settled, so stored and derived texts pass the same check.
            if (std::optional<BuildError> misfit = NumberMisfit(*stageFile, static_cast<Stage>(i), in.commandTexts[i],
                                                                settings.commandTexts[i].has_value()))
                return *misfit;
        }
    }
    in.gameCmd = settings.gameCmd;
    in.modes = window.modes;
    in.pauseAfter = window.pauseAfter;
    in.bspcAvailable = window.bspcAvailable;
    in.kind = window.kind;
    in.playAfterBuild = window.playAfterBuild;
    in.useLogging = window.useLogging;
    in.gameRemoteConsole = record.context.gameRemoteConsole;
    in.logPort = logPort;
    in.threads = context.threads;
    in.normalCommands = ParseStageCommands(*stageFile);
    // "%n" and "%d" are filled in here, so the slots reach the batch maker as finished lines. The
    // map path is needed in this function only for the folder behind "%d".
    in.customLines = ParseCustomBatch(*record.files.customBatch, *mapName, MapFolder(mapPath, sep));
    // The GAME block is consulted only when the game will be started and GAMECmd is empty; the
    // single space that stands for "never saved" doesn't count as empty.
    if (window.playAfterBuild && UsesGameNormalCommand(settings.gameCmd))
        in.gameNormalCommand = ParseGameNormalCommand(*stageFile);
    return in;
}

} // namespace build
