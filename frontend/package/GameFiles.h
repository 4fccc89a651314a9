#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The game's files as the game finds them: the mod folder before the base
// game, and within each, its loose files before the contents of its .pk3
// files, a .pk3 whose name sorts later before one that sorts earlier.
// Names are game paths ("textures/base/wall.jpg"), '/'-separated and
// compared without regard to ASCII case, as the game compares them.
namespace package {

// One place a game file was found.
struct GameFile {
    std::string name;                // as stored there ("textures/Base/wall.jpg")
    bool base = false;               // in the base game's folder
    std::filesystem::path loose;     // the file on disk, when loose
    std::filesystem::path archive;   // the .pk3 holding it, when packed
    std::size_t entry = 0;           // its index in that archive

    std::string Where() const;       // the file, or "pak0.pk3:textures/x.jpg"
};

class GameFiles {
public:
    // The mod folder and the base game's folder (the same folder, or an
    // empty path, for a map of the base game itself). Unreadable .pk3 files
    // are passed over and named in Problems(), and so are the files of
    // `skip` (a package being written among them).
    GameFiles(const std::filesystem::path& modFolder, const std::filesystem::path& baseFolder,
              const std::vector<std::filesystem::path>& skip = {});
    ~GameFiles();
    GameFiles(const GameFiles&) = delete;
    GameFiles& operator=(const GameFiles&) = delete;

    // The file the game reads for `name`; none when it is nowhere.
    std::optional<GameFile> Find(std::string_view name) const;
    // The first of `names` that is found, in that order.
    std::optional<GameFile> FindFirst(const std::vector<std::string>& names) const;
    // Whether the base game ships `name` (loose or in one of its .pk3 files).
    bool BaseShips(std::string_view name) const;
    // Every name below `folder` ending in `extension` (letter case aside),
    // each once, in lower case, sorted.
    std::vector<std::string> List(std::string_view folder, std::string_view extension) const;

    // The file's bytes, or in `error` why not (at most `maxBytes`).
    bool Read(const GameFile& file, std::string& bytes, std::string& error,
              std::size_t maxBytes = std::size_t(512) << 20) const;

    // The .pk3 files that could not be read, with the reason.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    struct Layer;
    std::vector<std::unique_ptr<Layer>> layers_;
    std::vector<std::string> problems_;
};

// A game path in the form the lookup uses: lower case, '\' as '/', no
// leading '/'.
std::string GamePathKey(std::string_view name);

} // namespace package
