/*
 * Turns the record of a map's last build into lines of tab-separated text and back, and keeps one
 * such file per map. RecordText writes the lines in a set order and closes them with a fingerprint
 * of all that stands before; ParseRecord walks the same order through Lines and hands out a record
 * only when the lines, the entity count and the fingerprint agree. StoreRecord, ReadRecord and
 * ForgetRecord put the file system round these two and find a map's file through RecordFile. The
 * writer and the parser must change together, and kVersion with them.
 */
#include "BuildRecord.h"

#include "DataFolder.h"
#include "FileBytes.h"
#include "Fingerprint.h"
#include "FolderListing.h"
#include "PerMapFiles.h"
#include "TextUtil.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <vector>

namespace incremental {
namespace {

constexpr std::string_view kTitle = "Orvane build record";
// 2: each entity tells whether it stands outside the world's brushes.
// 3: each entity's text has its fingerprint, and the box round the world's
// brushes is kept.
constexpr int kVersion = 3;
// Names a map's file and is also what StoreRecord passes when it prunes old records, so both must
// use this one constant.
constexpr const char* kExtension = ".record";

void AppendHex(std::string& out, std::uint64_t value)
{
    // A hex digit holds 4 bits, so 16 digits hold any 64-bit value; 255 gives "ff" and 0 gives
    // "0", without leading zeros.
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
    out.append(digits, error == std::errc() ? end : digits);
}

// Takes the text only when all of it is one number. On false, value may already have been
// overwritten, so callers drop it.
template <typename T>
bool ParseInteger(std::string_view text, T& value, int base = 10)
{
    if (text.empty() || text[0] == '+' || (base == 16 && text[0] == '-'))
        return false;
    // from_chars stops at the first character it can't use: "12x" reads 12 but leaves end before
    // the x, which the next test refuses.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    // Only the form the writer uses ("a", not "A" or "0a"): a record that
    // reads is the text written for it, so a changed byte never passes
    // for the same record.
    char digits[24];
    // The longest 64-bit decimal, "-9223372036854775808", has 20 characters, so 24 are enough. A
    // signed "-0" reads as 0, is written back as "0" and so is refused.
    const auto [written, failed] = std::to_chars(digits, digits + sizeof digits, value, base);
    return failed == std::errc() && std::string_view(digits, written - digits) == text;
}

// Without a precision, to_chars gives the shortest text that reads back as the same double,
// whatever the locale.
void AppendDouble(std::string& out, double value)
{
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, error == std::errc() ? end : digits);
}

// A number as the writer writes it (the shortest form that reads back the same).
bool ParseDouble(std::string_view text, double& value)
{
    if (text.empty() || text[0] == '+')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which would make a box no point can be compared with,
    // so only finite numbers pass.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    // "1.0" reads as 1 but is written "1", so it is refused just as a padded integer is.
    char digits[32];
    const auto [written, failed] = std::to_chars(digits, digits + sizeof digits, value);
    return failed == std::errc() && std::string_view(digits, written - digits) == text;
}

// Writes five fields, such as output, bsp, 1, the size and the time. Size and time are written for
// a missing file too, as ParseState wants exactly five. The name goes in unescaped, so it must
// hold no tab or line feed.
void AppendState(std::string& out, std::string_view name, const FileState& state)
{
    out += "output\t";
    out += name;
    out += state.exists ? "\t1\t" : "\t0\t";
    out += std::to_string(state.size);
    out += '\t';
    out += std::to_string(state.modified);
    out += '\n';
}

// The lines of the text one at a time, split into their tab-separated
// fields; a line that doesn't end in a line feed is cut short.
class Lines {
public:
    // Only a view is kept: the text must outlive this object and the fields Next() hands out.
    explicit Lines(std::string_view text)
        : m_rest(text)
    {
    }

    // False at the end of the text, or at a last line cut short.
    bool Next(std::vector<std::string_view>& fields)
    {
        // Counted before the search for the line's end, so a message about a line that is missing
        // or cut short names that line, not the one before.
        ++m_number;
        m_start = m_rest.data();
        const std::size_t end = m_rest.find('\n');
        // The rest is left unread here, which lets AtEnd() tell a text that simply ended from a
        // last line without its line feed.
        if (end == std::string_view::npos)
            return false;
        std::string_view line = m_rest.substr(0, end);
        m_rest.remove_prefix(end + 1);
        fields.clear();
        for (;;) {
            // With no tab left, the count is npos and the whole rest is the field. An empty line
            // thus still gives one empty field, so fields[0] exists after each successful Next().
            const std::size_t tab = line.find('\t');
            fields.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos)
                break;
            line.remove_prefix(tab + 1);
        }
        return true;
    }

    int Number() const { return m_number; }
    bool AtEnd() const { return m_rest.empty(); }
    // Where the line Next() read last starts.
    const char* Start() const { return m_start; }

private:
    std::string_view m_rest;
    const char* m_start = nullptr;
    int m_number = 0;
};

// The name is compared too, so the .bsp and .aas lines can't stand in each other's place. The
// count is tested first, as the later tests index up to field 4.
bool ParseState(const std::vector<std::string_view>& fields, std::string_view name, FileState& state)
{
    if (fields.size() != 5 || fields[0] != "output" || fields[1] != name || (fields[2] != "0" && fields[2] != "1"))
        return false;
    state.exists = fields[2] == "1";
    return ParseInteger(fields[3], state.size) && ParseInteger(fields[4], state.modified);
}

} // namespace

FileState FileStateOf(const std::filesystem::path& path)
{
    FileState state;
    const platform::EntryTimes info = platform::TimesOf(path);
    // A folder or other entry that isn't a regular file gives the same default state as a file
    // that isn't there.
    if (!info.Found() || info.kind != platform::FileKind::Regular)
        return state;
    state.exists = true;
    state.size = info.size;
    state.modified = info.modified;
    return state;
}

std::filesystem::path RecordsFolder()
{
    return platform::DataFolder() / "Orvane.records";
}

std::filesystem::path RecordFile(const std::filesystem::path& folder, const std::string& mapPath)
{
    return platform::PerMapFile(folder, mapPath, kExtension);
}

std::string RecordText(const std::string& mapPath, const BuildRecord& record)
{
    std::string text;
    std::size_t pairs = 0;
    // Only an estimate to save reallocations: 100 entities with 500 pairs reserve 256 + 6400 +
    // 16000 = 22656 bytes. Longer text still fits, as the string grows.
    for (const EntityContent& entity : record.map.entities)
        pairs += entity.pairs.size();
    text.reserve(256 + record.map.entities.size() * 64 + pairs * 32);
    text += kTitle;
    text += '\t';
    text += std::to_string(kVersion);
    text += "\nmap\t";
    text += text::FieldEscaped(platform::NormalisedMapPath(mapPath));
    text += "\nrecorded\t" + std::to_string(record.recordedAt) + "\n";
    AppendState(text, "bsp", record.outputs.bsp);
    AppendState(text, "aas", record.outputs.aas);
    // Stages must come before the entities: ParseRecord refuses a stage once it has read an
    // entity.
    for (const auto& [stage, line] : record.stages) {
        text += "stage\t";
        text += text::FieldEscaped(stage);
        text += '\t';
        text += text::FieldEscaped(line);
        text += '\n';
    }
    for (const EntityContent& entity : record.map.entities) {
        text += "entity\t";
        text += text::FieldEscaped(entity.className);
        for (std::uint64_t value : {entity.brushes, entity.patches, entity.targetName, entity.target}) {
            text += '\t';
            AppendHex(text, value);
        }
        text += entity.outsideWorld ? "\t1" : "\t0";
        for (const PairContent& pair : entity.pairs) {
            text += '\t';
            text += text::FieldEscaped(pair.key);
            text += '\t';
            AppendHex(text, pair.hash);
        }
        // The text's fingerprint comes last, after the pairs. The line therefore has 8 fields plus
        // 2 for each pair, the even count ParseRecord checks for.
        text += '\t';
        AppendHex(text, entity.text);
        text += '\n';
    }
    const mapview::Bounds3& world = record.map.worldBounds;
    // An empty box has its own word, since ParseRecord refuses six numbers that make an empty box.
    if (world.Empty()) {
        text += "world\tnone\n";
    } else {
        text += "world";
        for (double value : {world.min.x, world.min.y, world.min.z, world.max.x, world.max.y, world.max.z}) {
            text += '\t';
            AppendDouble(text, value);
        }
        text += '\n';
    }
    // Taken before the end line is added, so it covers every byte up to that line and not itself.
    const std::uint64_t check = mapview::Fingerprint::Of(text);
    text += "end\t" + std::to_string(record.map.entities.size()) + "\t";
    AppendHex(text, check);
    text += '\n';
    return text;
}

// Three outcomes: a record; a problem with its line number; or neither, when the text is sound but
// belongs to another map.
RecordRead ParseRecord(std::string_view text, const std::string& mapPath)
{
    RecordRead read;
    Lines lines(text);
    std::vector<std::string_view> fields;
    auto fail = [&read, &lines](const std::string& what) {
        read.record.reset();
        read.problem = "line " + std::to_string(lines.Number()) + ": " + what;
        return read;
    };
    auto cut = [&lines](const std::string& what) {
        return lines.AtEnd() ? what : std::string("the last line is cut short");
    };
    if (!lines.Next(fields) || fields.size() != 2 || fields[0] != kTitle)
        return fail("not a build record");
    int version = 0;
    if (!ParseInteger(fields[1], version) || version < 1)
        return fail("not a build record");
    if (version > kVersion)
        return fail("a record of a newer version (" + std::string(fields[1]) + ") of Orvane");
    // An earlier record doesn't tell which entities stood outside the world.
    if (version < kVersion)
        return fail("a record of an earlier version (" + std::string(fields[1]) + ") of Orvane");

    BuildRecord record;
    std::string field;
    bool worldSeen = false;
    if (!lines.Next(fields))
        return fail(cut("the record ends before its end"));
    if (fields.size() != 2 || fields[0] != "map" || !text::FieldUnescaped(fields[1], field))
        return fail("the map's path is missing or can't be read");
    // Only remembered here and acted on after the fingerprint has matched, so a damaged path is
    // reported as damage rather than taken for another map's record.
    const bool sameMap = field == platform::NormalisedMapPath(mapPath);
    if (!lines.Next(fields))
        return fail(cut("the record ends before its end"));
    if (fields.size() != 2 || fields[0] != "recorded" || !ParseInteger(fields[1], record.recordedAt))
        return fail("the time of the build is missing or not a number");
    if (!lines.Next(fields))
        return fail(cut("the record ends before its end"));
    if (!ParseState(fields, "bsp", record.outputs.bsp))
        return fail("the state of the .bsp is missing or can't be read");
    if (!lines.Next(fields))
        return fail(cut("the record ends before its end"));
    if (!ParseState(fields, "aas", record.outputs.aas))
        return fail("the state of the .aas is missing or can't be read");

    // Stages, entities, the world's box, then the end. Only a valid end line leaves the loop;
    // anything else out of place returns a problem.
    for (;;) {
        if (!lines.Next(fields))
            return fail(cut("the record ends before its end"));
        const std::string_view kind = fields[0];
        if (kind == "stage") {
            std::string stage;
            // emplace reports false for a stage already there, so a stage given twice is refused.
            // The line is copied, not moved, as field is used again.
            if (!record.map.entities.empty() || fields.size() != 3 || !text::FieldUnescaped(fields[1], stage) || stage.empty() ||
                !text::FieldUnescaped(fields[2], field) || !record.stages.emplace(std::move(stage), field).second)
                return fail("a stage's line that can't be read");
            continue;
        }
        if (kind == "entity") {
            EntityContent entity;
            if (worldSeen || fields.size() < 8 || fields.size() % 2 != 0 ||
                !text::FieldUnescaped(fields[1], entity.className) ||
                entity.className.size() > kMaxNameBytes || !ParseInteger(fields[2], entity.brushes, 16) ||
                !ParseInteger(fields[3], entity.patches, 16) || !ParseInteger(fields[4], entity.targetName, 16) ||
                !ParseInteger(fields[5], entity.target, 16) || (fields[6] != "0" && fields[6] != "1"))
                return fail("an entity that can't be read");
            entity.outsideWorld = fields[6] == "1";
            if (!ParseInteger(fields.back(), entity.text, 16))
                return fail("an entity that can't be read");
            entity.pairs.reserve((fields.size() - 8) / 2);
            // Pairs lie between the seven leading fields and the last one. With 12 fields, i takes
            // 7 and 9 and stops at 11, which is the text's fingerprint: two pairs, as (12 - 8) / 2
            // reserved.
            for (std::size_t i = 7; i + 1 < fields.size(); i += 2) {
                PairContent& pair = entity.pairs.emplace_back();
                if (!text::FieldUnescaped(fields[i], pair.key) || pair.key.size() > kMaxNameBytes ||
                    !ParseInteger(fields[i + 1], pair.hash, 16))
                    return fail("a key of an entity that can't be read");
            }
            record.map.entities.push_back(std::move(entity));
            continue;
        }
        if (kind == "world") {
            mapview::Bounds3& world = record.map.worldBounds;
            // A "none" line leaves the bounds as they were constructed. For a box, the numbers go
            // straight into the record, which is dropped if a later one fails.
            const bool none = fields.size() == 2 && fields[1] == "none";
            const bool box = fields.size() == 7 && ParseDouble(fields[1], world.min.x) &&
                             ParseDouble(fields[2], world.min.y) && ParseDouble(fields[3], world.min.z) &&
                             ParseDouble(fields[4], world.max.x) && ParseDouble(fields[5], world.max.y) &&
                             ParseDouble(fields[6], world.max.z) && !world.Empty();
            if (worldSeen || (!none && !box))
                return fail("the box round the world's brushes can't be read");
            worldSeen = true;
            continue;
        }
        if (kind == "end") {
            if (!worldSeen)
                return fail("the box round the world's brushes is missing");
            // Start() points into this same text, so the difference is the offset of the end line,
            // and the view holds just the bytes RecordText took its fingerprint of.
            const std::string_view before = text.substr(0, static_cast<std::size_t>(lines.Start() - text.data()));
            std::size_t entities = 0;
            std::uint64_t check = 0;
            if (fields.size() != 3 || !ParseInteger(fields[1], entities) || !ParseInteger(fields[2], check, 16))
                return fail("an end that can't be read");
            // Tested before the fingerprint, so lost entity lines are reported with both counts
            // rather than as general damage.
            if (entities != record.map.entities.size())
                return fail("the record holds " + std::to_string(record.map.entities.size()) + " entities of its " +
                            std::to_string(entities));
            if (check != mapview::Fingerprint::Of(before))
                return fail("the record is damaged (its fingerprint doesn't match what it holds)");
            if (!lines.AtEnd())
                return fail("more follows the end");
            break;
        }
        // An empty line ends up here as well, with an empty kind.
        return fail("\"" + CutName(kind, 40) + "\" is not what this line of the record can be");
    }
    if (!sameMap)
        return {}; // the record of another map that gives the same file name
    read.record = std::move(record);
    return read;
}

platform::WriteResult StoreRecord(const std::filesystem::path& folder, const std::string& mapPath,
                                  const BuildRecord& record)
{
    const std::string text = RecordText(mapPath, record);
    if (text.size() > kMaxRecordBytes) {
        // The older record goes too: left in place, it would describe a build that is no longer
        // the last one. Shifting by 20 rounds the sizes down to whole MB.
        ForgetRecord(folder, mapPath);
        platform::WriteResult refused;
        refused.errorNumber = EFBIG;
        refused.errorText = "the map's record would take " + std::to_string(text.size() >> 20) +
                            " MB, more than a record may (" + std::to_string(kMaxRecordBytes >> 20) +
                            " MB); its next build is full";
        return refused;
    }
    std::error_code ec;
    // An error here isn't reported by itself; the caller gets the result of the write below.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = RecordFile(folder, mapPath);
    platform::WriteResult written = platform::WriteFileAtomically(file, text);
    // Older maps' records are pruned only once the new one is written, so a failed write costs no
    // other map its record.
    if (written.ok)
        platform::RemoveOldestPerMapFiles(folder, kExtension, kMaxRecordMaps, file);
    return written;
}

RecordRead ReadRecord(const std::filesystem::path& folder, const std::string& mapPath)
{
    const std::filesystem::path file = RecordFile(folder, mapPath);
    std::error_code ec;
    // No file is an ordinary case, as before a map's first build: neither a record nor a problem
    // comes back. An error while looking counts as no file.
    if (!std::filesystem::exists(file, ec))
        return {};
    RecordRead read;
    const mapview::FileBytes bytes = mapview::ReadFileBytes(file.string(), kMaxRecordBytes);
    if (!bytes.ok) {
        read.problem = file.filename().string() + ": " + bytes.error;
        return read;
    }
    read = ParseRecord(bytes.bytes, mapPath);
    if (!read.problem.empty())
        read.problem = file.filename().string() + ", " + read.problem;
    return read;
}

platform::WriteResult ForgetRecord(const std::filesystem::path& folder, const std::string& mapPath)
{
    platform::WriteResult result;
    std::error_code ec;
    // Removing a file that isn't there sets no error, so forgetting a map without a record
    // succeeds.
    std::filesystem::remove(RecordFile(folder, mapPath), ec);
    if (ec) {
        result.errorNumber = ec.value();
        result.errorText = ec.message();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace incremental
